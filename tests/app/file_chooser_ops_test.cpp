#include "app/file_chooser_ops.h"

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "locales/catalog.h"
#include "locales/catalog_gen.h"
#include "support/callback_host.h"
#include "support/temp_dir.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;
using platform::ChooserMode;

// The chooser over a home folder of its own. Looks at the disk are kept until the test lets
// them run, so that their order can be chosen; their posts run at once.
class FileChooserOps : public ::testing::Test {
 protected:
  void SetUp() override {
    locales::setCurrentLanguage("en");
    if (const char* h = std::getenv("HOME")) oldHome_ = h;
    home_ = dir_.path() / "home";
    fs::create_directories(home_ / "Games/Hearthstone");
    fs::create_directories(home_ / ".wine/drive_c");
    std::ofstream(home_ / "matches.json") << "{}";
    std::ofstream(home_ / "notes.txt") << "";
    setenv("HOME", home_.c_str(), 1);
    unsetenv("WINEPREFIX");
    a_.settingsPath = dir_.path() / "settings.json";
    host_.onPost = [](std::function<void()> fn) { fn(); };
    host_.onRunTask = [this](Host::Task task) { tasks_.push_back(std::move(task)); };
    a_.host = &host_;
  }
  void TearDown() override {
    if (oldHome_) setenv("HOME", oldHome_->c_str(), 1);
  }

  // Runs every look waiting, oldest first.
  void runLooks() {
    while (!tasks_.empty()) {
      Host::Task t = std::move(tasks_.front());
      tasks_.pop_front();
      t(std::stop_token{});
    }
  }

  void open(ChooserMode mode, std::vector<platform::FileFilter> filters = {}) {
    openFileChooser(a_, {.mode = mode, .suggestedName = "new.json", .filters = std::move(filters)},
                    [this](const fs::path& p) { chosen_.push_back(p); });
    runLooks();
  }

  int indexOf(const std::string& name) {
    for (size_t i = 0; i < a_.chooser.entries.size(); ++i) {
      if (a_.chooser.entries[i].name == name) return static_cast<int>(i);
    }
    ADD_FAILURE() << name << " is not listed";
    return -1;
  }

  test_support::TempDir dir_{"chooser_ops"};
  test_support::CallbackHost host_;
  App a_;
  fs::path home_;
  std::optional<std::string> oldHome_;
  std::deque<Host::Task> tasks_;
  std::vector<fs::path> chosen_;
};

TEST_F(FileChooserOps, OpensAtHomeWithThePrefixesAndNextTimeWhereAFolderWasPicked) {
  open(ChooserMode::PickFolder);
  const FileChooserState& c = a_.chooser;
  ASSERT_TRUE(c.open);
  EXPECT_EQ(c.folder, home_);
  EXPECT_EQ(c.pathText, home_.string());
  ASSERT_EQ(c.places.size(), 2u);
  EXPECT_TRUE(c.places[0].home);
  EXPECT_EQ(c.places[1].folder, home_ / ".wine/drive_c");
  // Folders only, hidden ones left out.
  ASSERT_EQ(c.entries.size(), 1u);
  EXPECT_EQ(c.entries[0].name, "Games");

  chooserActivate(a_, 0);
  runLooks();
  EXPECT_EQ(c.folder, home_ / "Games");
  chooserSelect(a_, indexOf("Hearthstone"));
  chooserAccept(a_);
  EXPECT_FALSE(c.open);
  EXPECT_EQ(chosen_, std::vector<fs::path>{home_ / "Games/Hearthstone"});
  EXPECT_EQ(loadSettings(a_.settingsPath).ChooserFolder, (home_ / "Games/Hearthstone").string());

  open(ChooserMode::PickFolder);
  EXPECT_EQ(c.folder, home_ / "Games/Hearthstone");
  // Nothing selected: the shown folder itself is the answer.
  chooserAccept(a_);
  EXPECT_EQ(chosen_.back(), home_ / "Games/Hearthstone");

  // The folder went away: home again.
  fs::remove_all(home_ / "Games");
  open(ChooserMode::PickFolder);
  EXPECT_EQ(c.folder, home_);
}

TEST_F(FileChooserOps, TypedPathsLeadToFoldersOrSayWhatIsWrong) {
  open(ChooserMode::PickFolder);
  FileChooserState& c = a_.chooser;
  struct Case {
    const char* typed;
    fs::path folder;      // shown afterwards
    std::string problem;  // said afterwards
  };
  const std::vector<Case> cases = {
      {"~/Games", home_ / "Games", ""},
      {"Hearthstone/", home_ / "Games/Hearthstone", ""},
      {"../../nowhere", home_ / "Games/Hearthstone", msg::ChooserMissing("~/nowhere")},
      {"~/matches.json", home_ / "Games/Hearthstone", msg::ChooserNotAFolder("~/matches.json")},
      {"..", home_ / "Games", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    c.pathText = k.typed;
    chooserAcceptTyped(a_);
    runLooks();
    EXPECT_EQ(c.folder, k.folder);
    EXPECT_EQ(c.problem, k.problem);
    EXPECT_TRUE(c.open);
  }
  EXPECT_TRUE(chosen_.empty());
}

TEST_F(FileChooserOps, OpeningListsTheFilteredFilesAndADoubleClickChoosesOne) {
  open(ChooserMode::OpenFile, {{.name = "JSON", .extensions = {"json"}}});
  const FileChooserState& c = a_.chooser;
  std::vector<std::string> names;
  for (const platform::ChooserEntry& e : c.entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Games", "matches.json"}));
  chooserSetShowHidden(a_, true);
  runLooks();
  EXPECT_EQ(c.entries.size(), 3u);
  chooserActivate(a_, indexOf("matches.json"));
  EXPECT_EQ(chosen_, std::vector<fs::path>{home_ / "matches.json"});
  EXPECT_EQ(loadSettings(a_.settingsPath).ChooserFolder, home_.string());
}

TEST_F(FileChooserOps, ArrowsMoveTheSelectionInsideTheListAndBackspaceGoesUp) {
  open(ChooserMode::OpenFile);
  FileChooserState& c = a_.chooser;
  ASSERT_EQ(c.entries.size(), 3u);  // Games, matches.json, notes.txt
  const std::vector<std::pair<int, int>> moves = {{1, 0}, {1, 1}, {5, 2}, {-1, 1}, {-9, 0}};
  for (const auto& [delta, want] : moves) {
    chooserMoveSelection(a_, delta);
    EXPECT_EQ(c.selected, want) << "after " << delta;
  }
  c.selected = -1;
  chooserMoveSelection(a_, -1);
  EXPECT_EQ(c.selected, 2) << "up from no selection takes the last";
  EXPECT_TRUE(c.revealSelected);

  chooserShowParent(a_);
  runLooks();
  EXPECT_EQ(c.folder, home_.parent_path());
  chooserShowFolder(a_, "/");
  runLooks();
  chooserShowParent(a_);
  EXPECT_TRUE(tasks_.empty()) << "the root has no parent to show";
  EXPECT_EQ(c.folder, fs::path("/"));
}

TEST_F(FileChooserOps, SavingNeedsANameAndAsksBeforeReplacing) {
  open(ChooserMode::SaveFile);
  FileChooserState& c = a_.chooser;
  EXPECT_EQ(c.fileName, "new.json");
  c.fileName.clear();
  chooserAccept(a_);
  EXPECT_EQ(c.problem, msg::ChooserNoName());

  // A file picked in the list names the file; saving over it asks first.
  chooserSelect(a_, indexOf("matches.json"));
  EXPECT_EQ(c.fileName, "matches.json");
  chooserAccept(a_);
  runLooks();
  EXPECT_EQ(c.replacing, home_ / "matches.json");
  EXPECT_TRUE(chosen_.empty());
  // Another name (typing one drops the question) is saved at once.
  c.fileName = "fresh.json";
  c.replacing.clear();
  chooserAccept(a_);
  runLooks();
  EXPECT_EQ(chosen_, std::vector<fs::path>{home_ / "fresh.json"});

  open(ChooserMode::SaveFile);
  c.fileName = "matches.json";
  chooserAccept(a_);
  runLooks();
  chooserAccept(a_);
  EXPECT_EQ(chosen_.back(), home_ / "matches.json");
  EXPECT_FALSE(c.open);

  // Into a folder that is not there: nothing chosen.
  open(ChooserMode::SaveFile);
  c.fileName = "missing/x.json";
  chooserAccept(a_);
  runLooks();
  EXPECT_EQ(c.problem, msg::ChooserMissing("~/missing/x.json"));
  EXPECT_EQ(chosen_.size(), 2u);
}

TEST_F(FileChooserOps, AnAnswerToAnOlderLookOrAClosedChooserIsDropped) {
  open(ChooserMode::PickFolder);
  FileChooserState& c = a_.chooser;
  chooserShowFolder(a_, home_ / "Games");
  chooserShowFolder(a_, home_ / ".wine");
  // The later look answers first; the earlier one's answer must not win.
  Host::Task earlier = std::move(tasks_.front());
  tasks_.pop_front();
  runLooks();
  earlier(std::stop_token{});
  EXPECT_EQ(c.folder, home_ / ".wine");

  chooserShowFolder(a_, home_ / "Games");
  chooserCancel(a_);
  runLooks();
  EXPECT_FALSE(c.open);
  EXPECT_TRUE(c.folder.empty());
  EXPECT_TRUE(chosen_.empty());

  // A folder that cannot be listed leaves the chooser where it was, saying why.
  open(ChooserMode::PickFolder);
  chooserShowFolder(a_, home_ / "matches.json");
  runLooks();
  EXPECT_EQ(c.folder, home_);
  EXPECT_NE(c.problem.find("matches.json"), std::string::npos) << c.problem;
}

TEST_F(FileChooserOps, ADesktopWithoutAChooserIsNoFailureButAFailingChooserIs) {
  std::vector<std::string> reported;
  const auto report = [&](const absl::Status& st) { reported.emplace_back(st.message()); };
  chooseInWindowAfter(a_, platform::noFileChooserError(), {.mode = ChooserMode::PickFolder},
                      nullptr, report);
  EXPECT_TRUE(a_.chooser.open);
  EXPECT_TRUE(reported.empty());
  chooserCancel(a_);
  chooseInWindowAfter(a_, absl::InternalError("zenity failed (exit 255)"),
                      {.mode = ChooserMode::PickFolder}, nullptr, report);
  EXPECT_TRUE(a_.chooser.open);
  EXPECT_EQ(reported, std::vector<std::string>{"zenity failed (exit 255)"});
  // The same marks hold once the error went through a copy.
  const absl::Status copy = platform::noFileChooserError();
  EXPECT_TRUE(platform::isNoFileChooser(copy));
  EXPECT_FALSE(platform::isNoFileChooser(absl::UnavailableError(copy.message())));
}

}  // namespace
}  // namespace mirkle

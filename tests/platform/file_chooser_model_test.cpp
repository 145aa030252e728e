#include "platform/file_chooser_model.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mirkle::platform {
namespace {

namespace fs = std::filesystem;

class FileChooserModel : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("chooser_model_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void touch(const fs::path& rel) {
    fs::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel) << "x";
  }

  std::vector<std::string> names(const fs::path& folder, const ListOptions& options) {
    absl::StatusOr<std::vector<ChooserEntry>> listed = listFolder(folder, options);
    EXPECT_TRUE(listed.ok()) << listed.status();
    std::vector<std::string> out;
    for (const ChooserEntry& e : listed.value_or(std::vector<ChooserEntry>{})) {
      out.push_back(e.folder ? e.name + "/" : e.name);
    }
    return out;
  }

  fs::path dir_;
};

TEST_F(FileChooserModel, ListsFoldersFirstInReadingOrderWithTheFilesTheModeWants) {
  fs::create_directories(dir_ / "Game 10");
  fs::create_directories(dir_ / "game 2");
  fs::create_directories(dir_ / ".wine");
  fs::create_directories(dir_ / "real");
  fs::create_directory_symlink(dir_ / "real", dir_ / "linked");
  fs::create_symlink(dir_ / "gone", dir_ / "broken");
  touch("b.json");
  touch("A.JSON");
  touch("notes.txt");
  touch(".hidden.json");
  touch("json");  // no extension, only a name that looks like one
  // A socket is neither a folder nor a file to open.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = (dir_ / "s.json").string();
  ASSERT_LT(sockPath.size(), sizeof(addr.sun_path));
  sockPath.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);

  const std::vector<FileFilter> json = {{.name = "JSON", .extensions = {"json"}}};
  struct Case {
    const char* what;
    ListOptions options;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"opening a JSON file",
       {.mode = ChooserMode::OpenFile, .filters = json},
       {"game 2/", "Game 10/", "linked/", "real/", "A.JSON", "b.json"}},
      {"saving with hidden entries shown",
       {.mode = ChooserMode::SaveFile, .filters = json, .showHidden = true},
       {".wine/", "game 2/", "Game 10/", "linked/", "real/", ".hidden.json", "A.JSON", "b.json"}},
      {"opening any file",
       {.mode = ChooserMode::OpenFile},
       {"game 2/", "Game 10/", "linked/", "real/", "A.JSON", "b.json", "json", "notes.txt"}},
      {"picking a folder",
       {.mode = ChooserMode::PickFolder, .filters = json},
       {"game 2/", "Game 10/", "linked/", "real/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(names(dir_, c.options), c.want);
  }
  ::close(sock);
}

TEST_F(FileChooserModel, AFolderThatCannotBeListedIsAnErrorNamingIt) {
  touch("file.json");
  for (const fs::path& p : {dir_ / "missing", dir_ / "file.json"}) {
    absl::StatusOr<std::vector<ChooserEntry>> listed = listFolder(p, {});
    ASSERT_FALSE(listed.ok()) << p;
    EXPECT_NE(listed.status().message().find(p.string()), std::string::npos) << listed.status();
  }
}

TEST(ChooserOrder, NamesComeInReadingOrder) {
  struct Case {
    ChooserEntry a, b;
    bool before;
  };
  const std::vector<Case> cases = {
      {{"zeta", true}, {"alpha", false}, true},  // folders first
      {{"alpha", false}, {"zeta", true}, false},
      {{"Beta", false}, {"alpha", false}, false},  // case does not count
      {{"alpha", false}, {"Beta", false}, true},
      {{"Game 2", true}, {"Game 10", true}, true},  // numbers by value
      {{"Game 10", true}, {"Game 2", true}, false},
      {{"v007", false}, {"v10", false}, true},  // leading zeros do not count
      {{"v7", false}, {"v007", false}, false},  // ...but break a tie, by bytes
      {{"v007", false}, {"v7", false}, true},
      {{"ab", false}, {"abc", false}, true},
      {{"ABC", false}, {"abc", false}, true},  // bytes break the tie of equal letters
      {{"炉石", false}, {"a", false}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(entryBefore(c.a, c.b), c.before) << c.a.name << " / " << c.b.name;
  }
}

TEST(ChooserFilters, ExtensionsMatchWithoutRegardToCase) {
  const std::vector<FileFilter> f = {{.name = "JSON", .extensions = {"json"}},
                                     {.name = "Text", .extensions = {"txt", "log"}}};
  EXPECT_TRUE(matchesFilters("a.json", f));
  EXPECT_TRUE(matchesFilters("A.Json", f));
  EXPECT_TRUE(matchesFilters("Power.log", f));
  EXPECT_FALSE(matchesFilters("a.json.bak", f));
  EXPECT_FALSE(matchesFilters(".json", f));  // a hidden name, no extension
  EXPECT_FALSE(matchesFilters("json", f));
  EXPECT_TRUE(matchesFilters("anything", {}));
}

TEST(ChooserTypedPath, TextBecomesAFullTidyPath) {
  const fs::path cur = "/home/ann/Games";
  const fs::path home = "/home/ann";
  struct Case {
    const char* typed;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"", "/home/ann/Games"},
      {"  \n", "/home/ann/Games"},
      {"~", "/home/ann"},
      {"~/.wine/drive_c", "/home/ann/.wine/drive_c"},
      {"~other", "/home/ann/Games/~other"},  // only "~" and "~/" are the home
      {"lutris/hearthstone/", "/home/ann/Games/lutris/hearthstone"},
      {"..", "/home/ann"},
      {"../../../..", "/"},
      {"./a/../b", "/home/ann/Games/b"},
      {"/opt//Battle.net/", "/opt/Battle.net"},
      {" /tmp/x.json\n", "/tmp/x.json"},
      {"file:///home/ann/My%20Games/", "/home/ann/My Games"},
      {"file://localhost/tmp/%E7%82%89", "/tmp/炉"},
      {"file:///tmp/100%", "/tmp/100%"},
      {"/", "/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveTypedPath(c.typed, cur, home), fs::path(c.want)) << "\"" << c.typed << "\"";
  }
}

TEST_F(FileChooserModel, AcceptingAPathEntersChoosesOrAsks) {
  fs::create_directories(dir_ / "folder");
  touch("folder/matches.json");
  const fs::path folder = dir_ / "folder";
  const fs::path file = folder / "matches.json";
  const fs::path fresh = folder / "new.json";
  const fs::path nowhere = dir_ / "missing" / "new.json";
  using K = ChooserStepKind;
  struct Case {
    ChooserMode mode;
    fs::path path;
    ChooserStepKind want;
  };
  const std::vector<Case> cases = {
      {ChooserMode::OpenFile, folder, K::Enter},
      {ChooserMode::OpenFile, file, K::Choose},
      {ChooserMode::OpenFile, fresh, K::Missing},
      {ChooserMode::SaveFile, folder, K::Enter},
      {ChooserMode::SaveFile, file, K::Replace},
      {ChooserMode::SaveFile, fresh, K::Choose},
      {ChooserMode::SaveFile, nowhere, K::Missing},
      {ChooserMode::PickFolder, folder, K::Enter},
      {ChooserMode::PickFolder, file, K::NotAFolder},
      {ChooserMode::PickFolder, nowhere, K::Missing},
  };
  for (const Case& c : cases) {
    const ChooserStep step = stepFor(c.mode, c.path);
    EXPECT_EQ(step.kind, c.want) << c.path << " in mode " << static_cast<int>(c.mode);
    EXPECT_EQ(step.path, c.path);
  }
}

TEST_F(FileChooserModel, OpensWhereItWasLeftWhileThatFolderIsThereElseAtHome) {
  const fs::path home = dir_ / "home";
  const fs::path last = dir_ / "home" / "Games";
  fs::create_directories(last);
  EXPECT_EQ(startFolder(last, home), last);
  EXPECT_EQ(startFolder(fs::path(last.string() + "/"), home), last);
  EXPECT_EQ(startFolder("", home), home);
  EXPECT_EQ(startFolder("relative/path", home), home);
  fs::remove_all(last);
  EXPECT_EQ(startFolder(last, home), home);
  touch("home/Games");  // a file where the folder was
  EXPECT_EQ(startFolder(last, home), home);
  fs::remove_all(home);
  EXPECT_EQ(startFolder(last, home), fs::path("/"));

  EXPECT_EQ(folderOfChoice(ChooserMode::PickFolder, last), last);
  EXPECT_EQ(folderOfChoice(ChooserMode::OpenFile, last / "a.json"), last);
  EXPECT_EQ(folderOfChoice(ChooserMode::SaveFile, last / "a.json"), last);
}

TEST_F(FileChooserModel, PlacesAreHomeAndThePrefixesThatExistEachOnce) {
  const fs::path home = dir_ / "home";
  fs::create_directories(home / ".wine/drive_c");
  fs::create_directories(home / "Games/battlenet");  // a prefix without drive_c yet
  fs::create_directory_symlink(home / ".wine", dir_ / "wine-link");
  const std::vector<fs::path> prefixes = {home / ".wine", home / "Games/battlenet",
                                          home / "Games/gone", dir_ / "wine-link"};
  const std::vector<ChooserPlace> want = {{.home = true, .folder = home},
                                          {.home = false, .folder = home / ".wine/drive_c"},
                                          {.home = false, .folder = home / "Games/battlenet"}};
  EXPECT_EQ(chooserPlaces(home, prefixes), want);
  // No home: only the prefixes.
  EXPECT_EQ(chooserPlaces(dir_ / "nobody", {home / ".wine"}),
            (std::vector<ChooserPlace>{{.home = false, .folder = home / ".wine/drive_c"}}));
}

}  // namespace
}  // namespace mirkle::platform

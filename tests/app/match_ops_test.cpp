#include "app/match_ops.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "app/log_ops.h"
#include "locales/apperr.h"
#include "locales/catalog.h"
#include "matches/archive.h"
#include "matches/records.h"
#include "platform/atomic_file.h"
#include "platform/fake_file_dialogs.h"
#include "support/callback_host.h"
#include "support/full_disk.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

Match matchAt(int64_t sec, std::string hero, int place) {
  Match m;
  m.start = absl::FromUnixSeconds(sec);
  m.heroID = std::move(hero);
  m.place = place;
  return m;
}

class MatchOps : public ::testing::Test {
 protected:
  void SetUp() override {
    locales::setCurrentLanguage("en");
    // The process id keeps test processes running side by side out of each other's folder; the
    // removal below clears what an earlier process with the same id may have left.
    dir_ = fs::path(::testing::TempDir()) / ("match_ops_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    a_.importedPath = dir_ / "importedMatches.json";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Dialogs answer from the fake; what the dialog thread posts is run here, as the UI thread
  // would run it.
  std::shared_ptr<platform::FakeFileDialogs> useFakeDialogs() {
    auto fake = std::make_shared<platform::FakeFileDialogs>();
    a_.dialogs = fake;
    a_.host = &host_;
    host_.onPost = [this](std::function<void()> fn) {
      {
        std::lock_guard l(postMu_);
        posted_.push_back(std::move(fn));
      }
      postCv_.notify_one();
    };
    return fake;
  }
  bool runNextPost() {
    std::unique_lock l(postMu_);
    if (!postCv_.wait_for(l, std::chrono::seconds(20), [this] { return !posted_.empty(); })) {
      return false;
    }
    std::function<void()> fn = std::move(posted_.front());
    posted_.pop_front();
    l.unlock();
    fn();
    return true;
  }

  test_support::CallbackHost host_;
  App a_;
  fs::path dir_;
  // Guards posted_, which is filled by whichever thread posts and drained by the test.
  std::mutex postMu_;
  std::condition_variable postCv_;
  std::deque<std::function<void()>> posted_;
};

TEST_F(MatchOps, ScannedMatchIsSavedOnceAndAKnownOneChangesNothing) {
  applyScannedMatch(a_, matchAt(1'700'000'000, "BG_HERO_1", 3));
  ASSERT_EQ(a_.importedMatches.size(), 1u);
  std::vector<Match> saved = loadImportedMatches(a_.importedPath).matches;
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(fs::status(a_.importedPath).permissions(),
            fs::perms::owner_read | fs::perms::owner_write)
      << "the user's history is theirs alone";
  EXPECT_EQ(saved[0].start, a_.importedMatches[0].start);
  EXPECT_EQ(saved[0].heroID, "BG_HERO_1");

  // The same start second and hero with a place of its own: still the known match, and the
  // archive is not written again.
  fs::remove(a_.importedPath);
  Match again = matchAt(1'700'000'000, "BG_HERO_1", 5);
  again.start += absl::Milliseconds(400);
  applyScannedMatch(a_, again);
  EXPECT_EQ(a_.importedMatches.size(), 1u);
  EXPECT_EQ(a_.importedMatches[0].place, 3);
  EXPECT_FALSE(fs::exists(a_.importedPath));
}

TEST_F(MatchOps, ImportReportsNewAndKnownAndKeepsMatchesWhenSavingFails) {
  std::vector<Match> file = {matchAt(1'700'000'100, "BG_HERO_2", 1),
                             matchAt(1'700'000'000, "BG_HERO_1", 4)};
  applyImportedMatches(a_, file);
  EXPECT_EQ(a_.dataPage.recordsStatus, "Import done: 2 new, 0 already present");
  EXPECT_FALSE(a_.dataPage.recordsStatusErr);
  // Oldest first whatever the file's order.
  EXPECT_EQ(a_.importedMatches[0].heroID, "BG_HERO_1");

  applyImportedMatches(a_, file);
  EXPECT_EQ(a_.dataPage.recordsStatus, "Import done: 0 new, 2 already present");
  EXPECT_EQ(loadImportedMatches(a_.importedPath).matches.size(), 2u);

  {
    test_support::FullDisk full(16);
    applyImportedMatches(a_, {matchAt(1'700'000'200, "BG_HERO_3", 2)});
  }
  EXPECT_TRUE(a_.dataPage.recordsStatusErr);
  EXPECT_EQ(a_.dataPage.recordsStatus.rfind(
                "Merged into your stats, but saving the local archive failed: ", 0),
            0u)
      << a_.dataPage.recordsStatus;
  EXPECT_EQ(a_.importedMatches.size(), 3u);
}

// The files left aside beside the archive, with their bytes.
std::map<std::string, std::string> keptAside(const fs::path& dir) {
  // Keyed by file name, so two snapshots can be compared with == to show that a later save neither
  // added, renamed nor altered a kept file.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("importedMatches.unreadable-")) out[name] = *readFile(e.path());
  }
  return out;
}

// An archive that is no archive is kept aside byte for byte, the card says where, and the next
// scanned match starts a new archive beside it.
TEST_F(MatchOps, BrokenArchiveIsKeptAsideBeforeTheFirstSave) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"cut short", R"({"app":"mirkle","type":"bgMatches","version":1,"matches":[{"sta)"},
      {"not JSON", "importedMatches"},
      {"NUL bytes", std::string(2048, '\0')},
      {"another program's", R"({"app":"other","type":"bgMatches","version":1,"matches":[]})"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    ASSERT_TRUE(writeFileAtomic(a_.importedPath, bytes).ok());
    a_.importedMatches.clear();
    openArchive(a_);
    EXPECT_TRUE(a_.importedMatches.empty());
    const std::map<std::string, std::string> aside = keptAside(dir_);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside.begin()->second, bytes);
    EXPECT_TRUE(a_.dataPage.recordsStatusErr);
    EXPECT_EQ(a_.dataPage.recordsStatus,
              "The match archive could not be read and was kept aside as " + aside.begin()->first +
                  "; new matches start a new archive");

    applyScannedMatch(a_, matchAt(1'700'000'000, "BG_HERO_1", 3));
    EXPECT_EQ(loadImportedMatches(a_.importedPath).matches.size(), 1u);
    EXPECT_EQ(keptAside(dir_), aside);
  }
}

// An archive that cannot be read at all is left alone for the whole run.
TEST_F(MatchOps, UnreadableArchiveIsNeverSavedOver) {
  fs::create_directories(a_.importedPath);  // a directory where the file should be
  openArchive(a_);
  EXPECT_TRUE(a_.dataPage.recordsStatusErr);
  EXPECT_EQ(a_.dataPage.recordsStatus.rfind("The match archive could not be read (", 0), 0u)
      << a_.dataPage.recordsStatus;
  applyScannedMatch(a_, matchAt(1'700'000'000, "BG_HERO_1", 3));
  applyImportedMatches(a_, {matchAt(1'700'000'100, "BG_HERO_2", 1)});
  EXPECT_EQ(a_.importedMatches.size(), 2u);  // kept in memory
  EXPECT_TRUE(fs::is_directory(a_.importedPath));
  EXPECT_TRUE(keptAside(dir_).empty());
  EXPECT_TRUE(a_.dataPage.recordsStatusErr);
}

// Killed while saving its first match over a broken archive, at any moment: the broken file is
// aside whole, and the archive is either absent or whole.
TEST_F(MatchOps, KilledWhileSavingOverABrokenArchiveLosesNeither) {
  const std::string broken(3000, 'x');
  for (int round = 0; round < 20; ++round) {
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    ASSERT_TRUE(writeFileAtomic(a_.importedPath, broken).ok());
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      App c;
      c.importedPath = a_.importedPath;
      openArchive(c);
      for (int64_t i = 0;; ++i) {
        applyScannedMatch(c, matchAt(1'700'000'000 + i, "BG_HERO_1", 3));
        if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(4);
      }
    }
    ::close(fds[1]);
    int64_t first = 0;
    const bool saved = ::read(fds[0], &first, sizeof first) == sizeof first;
    std::this_thread::sleep_for(std::chrono::microseconds(round * 500));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(fds[0]);
    ASSERT_TRUE(saved) << "round " << round;
    const std::map<std::string, std::string> aside = keptAside(dir_);
    ASSERT_EQ(aside.size(), 1u) << "round " << round;
    EXPECT_EQ(aside.begin()->second, broken);
    const ArchiveLoad archive = loadImportedMatches(a_.importedPath);
    EXPECT_FALSE(archive.unparsable) << "round " << round;
    EXPECT_FALSE(archive.matches.empty()) << "round " << round;
  }
}

TEST_F(MatchOps, RecordsErrorShowsTheRenderedMessage) {
  setRecordsError(a_, locales::localizedError("errMatchesEmpty"));
  EXPECT_EQ(a_.dataPage.recordsStatus, "Last attempt failed: No importable matches in the file");
  EXPECT_TRUE(a_.dataPage.recordsStatusErr);
}

TEST_F(MatchOps, ExportWritesEveryMatchToTheChosenFileAndImportReadsItBack) {
  auto dialogs = useFakeDialogs();
  a_.importedMatches = {matchAt(1'700'000'000, "BG_HERO_1", 3),
                        matchAt(1'700'000'100, "BG_HERO_2", 1)};
  const fs::path file = dir_ / "export.json";
  dialogs->pushPath(file);
  exportMatches(a_);
  ASSERT_TRUE(runNextPost());
  EXPECT_EQ(a_.dataPage.recordsStatus, "Exported 2 matches");
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(a_.dataPage.recordsStatusErr);
  ASSERT_EQ(dialogs->saves().size(), 1u);
  EXPECT_EQ(dialogs->saves()[0].title, "Export Matches");
  EXPECT_EQ(dialogs->saves()[0].suggestedName, exportFileName(absl::Now()));
  EXPECT_EQ(dialogs->saves()[0].filters.at(0).extensions, std::vector<std::string>{"json"});

  // Into an app that knows one of them: one new, one already present.
  a_.importedMatches = {matchAt(1'700'000'000, "BG_HERO_1", 3)};
  dialogs->pushPath(file);
  importMatches(a_);
  ASSERT_TRUE(runNextPost());
  EXPECT_EQ(a_.dataPage.recordsStatus, "Import done: 1 new, 1 already present");
  EXPECT_EQ(a_.importedMatches.size(), 2u);
}

TEST_F(MatchOps, ImportFailuresShowOnTheCardAndCancelDoesNothing) {
  auto dialogs = useFakeDialogs();
  ASSERT_TRUE(writeFileAtomic(dir_ / "other.json",
                              R"({"app":"other","type":"bgMatches","version":2,"matches":[]})")
                  .ok());
  dialogs->pushPath(dir_ / "other.json");
  importMatches(a_);
  ASSERT_TRUE(runNextPost());
  EXPECT_EQ(a_.dataPage.recordsStatus, "Last attempt failed: This is not an mirkle match file");
  EXPECT_TRUE(a_.dataPage.recordsStatusErr);

  dialogs->pushPath(dir_ / "missing.json");
  importMatches(a_);
  ASSERT_TRUE(runNextPost());
  EXPECT_TRUE(a_.dataPage.recordsStatusErr);
  EXPECT_NE(a_.dataPage.recordsStatus.find("missing.json"), std::string::npos)
      << a_.dataPage.recordsStatus;

  // A cancelled dialog posts nothing; the next answer proves the thread went by.
  a_.dataPage.recordsStatus.clear();
  dialogs->pushCancel();
  importMatches(a_);
  dialogs->pushError(absl::UnavailableError("no file chooser"));
  importMatches(a_);
  ASSERT_TRUE(runNextPost());
  EXPECT_NE(a_.dataPage.recordsStatus.find("no file chooser"), std::string::npos)
      << a_.dataPage.recordsStatus;
  EXPECT_EQ(dialogs->opens().size(), 4u);
}

// Without a chooser on the desktop, mirkle's own asks, and its answer is imported; a chooser that
// fails is shown where the user clicked (the Match Data card, the stats page's waiting card), and
// mirkle's own asks all the same.
TEST_F(MatchOps, WithoutADesktopChooserMirklesOwnAsksAndAFailingOneIsShownWhereClicked) {
  auto dialogs = useFakeDialogs();
  a_.importedMatches = {matchAt(1'700'000'000, "BG_HERO_1", 3)};
  const fs::path file = dir_ / "backup.json";
  ASSERT_TRUE(
      writeFileAtomic(
          file, exportMatchesBackup({matchAt(1'700'000'100, "BG_HERO_2", 1)}, absl::Now()).value())
          .ok());
  dialogs->pushError(platform::noFileChooserError());
  importMatches(a_);
  ASSERT_TRUE(runNextPost());
  EXPECT_TRUE(a_.chooser.open);
  EXPECT_EQ(a_.chooser.request.mode, platform::ChooserMode::OpenFile);
  EXPECT_TRUE(a_.dataPage.recordsStatus.empty()) << a_.dataPage.recordsStatus;
  ASSERT_TRUE(a_.chooser.onChosen);
  a_.chooser.onChosen(file);
  ASSERT_TRUE(runNextPost());
  EXPECT_EQ(a_.dataPage.recordsStatus, "Import done: 1 new, 0 already present");

  dialogs->pushError(absl::InternalError("zenity failed (exit 255)"));
  exportMatches(a_);
  ASSERT_TRUE(runNextPost());
  EXPECT_EQ(a_.chooser.request.mode, platform::ChooserMode::SaveFile);
  EXPECT_EQ(a_.dataPage.recordsStatus,
            "The desktop's file chooser failed: zenity failed (exit 255)");
  EXPECT_TRUE(a_.dataPage.recordsStatusErr);

  dialogs->pushError(absl::InternalError("the file chooser failed"));
  pickLogScanDir(a_, FolderPickFrom::StatsPage);
  ASSERT_TRUE(runNextPost());
  EXPECT_EQ(a_.chooser.request.mode, platform::ChooserMode::PickFolder);
  EXPECT_EQ(a_.statsPage.folderProblem,
            "The desktop's file chooser failed: the file chooser failed");
  // Asking again starts afresh.
  dialogs->pushError(platform::noFileChooserError());
  pickLogScanDir(a_, FolderPickFrom::StatsPage);
  EXPECT_TRUE(a_.statsPage.folderProblem.empty());
  ASSERT_TRUE(runNextPost());
  EXPECT_TRUE(a_.chooser.open);
}

TEST_F(MatchOps, NothingToExportOrNoDialogsDoesNothing) {
  auto dialogs = useFakeDialogs();
  exportMatches(a_);  // no matches
  // The local pointer keeps the fake alive, so its lists can still be checked after the app has
  // let go of it.
  a_.dialogs = nullptr;
  a_.importedMatches = {matchAt(1'700'000'000, "BG_HERO_1", 3)};
  exportMatches(a_);
  importMatches(a_);
  EXPECT_TRUE(dialogs->saves().empty());
  EXPECT_TRUE(dialogs->opens().empty());
}

}  // namespace
}  // namespace mirkle

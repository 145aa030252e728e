#include "app/match_ops.h"

#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "locales/apperr.h"
#include "locales/catalog.h"
#include "matches/archive.h"
#include "matches/records.h"
#include "platform/atomic_file.h"
#include "platform/fake_file_dialogs.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

bgMatch matchAt(int64_t sec, std::string hero, int place) {
  bgMatch m;
  m.start = absl::FromUnixSeconds(sec);
  m.heroID = std::move(hero);
  m.place = place;
  return m;
}

class MatchOps : public ::testing::Test {
 protected:
  void SetUp() override {
    locales::setCurrentLanguage("en");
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
    a_.post = [this](std::function<void()> fn) {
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

  app a_;
  fs::path dir_;
  std::mutex postMu_;
  std::condition_variable postCv_;
  std::deque<std::function<void()>> posted_;
};

TEST_F(MatchOps, ScannedMatchIsSavedOnceAndAKnownOneChangesNothing) {
  applyScannedMatch(a_, matchAt(1'700'000'000, "BG_HERO_1", 3));
  ASSERT_EQ(a_.importedMatches.size(), 1u);
  std::vector<bgMatch> saved = loadImportedMatches(a_.importedPath);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].start, a_.importedMatches[0].start);
  EXPECT_EQ(saved[0].heroID, "BG_HERO_1");

  // The same start second and hero with a place of its own: still the known match, and the
  // archive is not written again.
  fs::remove(a_.importedPath);
  bgMatch again = matchAt(1'700'000'000, "BG_HERO_1", 5);
  again.start += absl::Milliseconds(400);
  applyScannedMatch(a_, again);
  EXPECT_EQ(a_.importedMatches.size(), 1u);
  EXPECT_EQ(a_.importedMatches[0].place, 3);
  EXPECT_FALSE(fs::exists(a_.importedPath));
}

TEST_F(MatchOps, ImportReportsNewAndKnownAndKeepsMatchesWhenSavingFails) {
  std::vector<bgMatch> file = {matchAt(1'700'000'100, "BG_HERO_2", 1),
                               matchAt(1'700'000'000, "BG_HERO_1", 4)};
  applyImportedMatches(a_, file);
  EXPECT_EQ(a_.recordsStatus, "Import done: 2 new, 0 already present");
  EXPECT_FALSE(a_.recordsStatusErr);
  // Oldest first whatever the file's order.
  EXPECT_EQ(a_.importedMatches[0].heroID, "BG_HERO_1");

  applyImportedMatches(a_, file);
  EXPECT_EQ(a_.recordsStatus, "Import done: 0 new, 2 already present");
  EXPECT_EQ(loadImportedMatches(a_.importedPath).size(), 2u);

  // A directory where the archive's temporary file would go makes the save fail.
  fs::create_directories(a_.importedPath.string() + ".tmp");
  applyImportedMatches(a_, {matchAt(1'700'000'200, "BG_HERO_3", 2)});
  EXPECT_TRUE(a_.recordsStatusErr);
  EXPECT_EQ(
      a_.recordsStatus.rfind("Merged into your stats, but saving the local archive failed: ", 0),
      0u)
      << a_.recordsStatus;
  EXPECT_EQ(a_.importedMatches.size(), 3u);
}

TEST_F(MatchOps, RecordsErrorShowsTheRenderedMessage) {
  setRecordsError(a_, locales::localizedError("errMatchesEmpty"));
  EXPECT_EQ(a_.recordsStatus, "Last attempt failed: No importable matches in the file");
  EXPECT_TRUE(a_.recordsStatusErr);
}

TEST_F(MatchOps, ExportWritesEveryMatchToTheChosenFileAndImportReadsItBack) {
  auto dialogs = useFakeDialogs();
  a_.importedMatches = {matchAt(1'700'000'000, "BG_HERO_1", 3),
                        matchAt(1'700'000'100, "BG_HERO_2", 1)};
  const fs::path file = dir_ / "export.json";
  dialogs->pushPath(file);
  exportMatches(a_);
  ASSERT_TRUE(runNextPost());
  EXPECT_EQ(a_.recordsStatus, "Exported 2 matches");
  EXPECT_FALSE(a_.recordsStatusErr);
  ASSERT_EQ(dialogs->saves().size(), 1u);
  EXPECT_EQ(dialogs->saves()[0].title, "Export Matches");
  EXPECT_EQ(dialogs->saves()[0].suggestedName, exportFileName(absl::Now()));
  EXPECT_EQ(dialogs->saves()[0].filters.at(0).extensions, std::vector<std::string>{"json"});

  // Into an app that knows one of them: one new, one already present.
  a_.importedMatches = {matchAt(1'700'000'000, "BG_HERO_1", 3)};
  dialogs->pushPath(file);
  importMatches(a_);
  ASSERT_TRUE(runNextPost());
  EXPECT_EQ(a_.recordsStatus, "Import done: 1 new, 1 already present");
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
  EXPECT_EQ(a_.recordsStatus, "Last attempt failed: This is not an mirkle match file");
  EXPECT_TRUE(a_.recordsStatusErr);

  dialogs->pushPath(dir_ / "missing.json");
  importMatches(a_);
  ASSERT_TRUE(runNextPost());
  EXPECT_TRUE(a_.recordsStatusErr);
  EXPECT_NE(a_.recordsStatus.find("missing.json"), std::string::npos) << a_.recordsStatus;

  // A cancelled dialog posts nothing; the next answer proves the thread went by.
  a_.recordsStatus.clear();
  dialogs->pushCancel();
  importMatches(a_);
  dialogs->pushError(absl::UnavailableError("no file chooser"));
  importMatches(a_);
  ASSERT_TRUE(runNextPost());
  EXPECT_NE(a_.recordsStatus.find("no file chooser"), std::string::npos) << a_.recordsStatus;
  EXPECT_EQ(dialogs->opens().size(), 4u);
}

TEST_F(MatchOps, NothingToExportOrNoDialogsDoesNothing) {
  auto dialogs = useFakeDialogs();
  exportMatches(a_);  // no matches
  a_.dialogs = nullptr;
  a_.importedMatches = {matchAt(1'700'000'000, "BG_HERO_1", 3)};
  exportMatches(a_);
  importMatches(a_);
  EXPECT_TRUE(dialogs->saves().empty());
  EXPECT_TRUE(dialogs->opens().empty());
}

}  // namespace
}  // namespace mirkle

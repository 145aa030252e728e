#include "app/match_ops.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "locales/apperr.h"
#include "locales/catalog.h"
#include "matches/archive.h"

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

  app a_;
  fs::path dir_;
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

}  // namespace
}  // namespace mirkle

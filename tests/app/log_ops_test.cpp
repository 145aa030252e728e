#include "app/log_ops.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gamelog/scan_service.h"
#include "locales/catalog.h"
#include "matches/archive.h"
#include "settings/settings.h"
#include "support/callback_host.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string game(const std::string& name) {
  return test_support::readFixture("logs/bg-converted/" + name + "/Power.log");
}

// The application with a log scan service over `install` (nothing found when empty), whose
// background work and posts run at once on the calling thread.
class LogOps : public ::testing::Test {
 protected:
  void SetUp() override {
    locales::setCurrentLanguage("en");
    a_.importedPath = dir_.path() / "importedMatches.json";
    a_.settingsPath = dir_.path() / "settings.json";
    host_.onPost = [](std::function<void()> fn) { fn(); };
    host_.onRunTask = [this](Host::Task task) {
      ++tasks_;
      task(std::stop_token{});
    };
    a_.host = &host_;
  }
  void useInstall(fs::path install) {
    LogScanHooks hooks;
    hooks.discover = [install] { return std::vector<fs::path>{install}; };
    hooks.zone = absl::UTCTimeZone();
    scan_ = std::make_unique<LogScanService>("", std::move(hooks));
    a_.logScan = scan_.get();
  }

  test_support::TempDir dir_{"log_ops"};
  test_support::CallbackHost host_;
  App a_;
  std::unique_ptr<LogScanService> scan_;
  int tasks_ = 0;
};

// Consent imports the old logs at once: every finished game once, each on its launch day; the
// same import again adds nothing, and says so.
TEST_F(LogOps, ConsentImportsTheOldLogsOnceAndAgainAddsNothing) {
  const fs::path logs = dir_.path() / "Hearthstone/Logs";
  write(logs / "Hearthstone_2026_03_01_13_00_00/Power.log",
        game("battlegrounds_aranna") + game("battlegrounds_no_opponent_is_KelThuzad"));
  write(logs / "Hearthstone_2026_03_02_17_30_00/Power.log",
        game("battlegrounds_defeated_after_turn_three"));
  write(logs / "Hearthstone_2026_03_03_10_00_00/Power.log", std::string(4096, '\0'));
  useInstall(dir_.path() / "Hearthstone");

  grantLogConsent(a_);
  EXPECT_EQ(loadSettings(a_.settingsPath).LogScanConsent, std::optional<bool>(true));
  EXPECT_FALSE(a_.dataPage.logImport.running);
  EXPECT_EQ(a_.dataPage.recordsStatus, "3 games found in 3 log folders, 3 new");
  EXPECT_FALSE(a_.dataPage.recordsStatusErr);
  const std::vector<Match> saved = loadImportedMatches(a_.importedPath).matches;
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(absl::ToCivilDay(saved[2].start, absl::UTCTimeZone()), absl::CivilDay(2026, 3, 2));
  EXPECT_TRUE(a_.statsPage.snapshot.has_value());

  importFromGameLogs(a_);
  EXPECT_EQ(a_.dataPage.recordsStatus, "3 games found in 3 log folders, 0 new");
  EXPECT_EQ(loadImportedMatches(a_.importedPath).matches.size(), 3u);
}

TEST_F(LogOps, UnreadableFoldersAreCountedAndAMissingInstallIsAFailure) {
  const fs::path logs = dir_.path() / "Hearthstone/Logs";
  write(logs / "Hearthstone_2026_03_01_13_00_00/Power.log", game("battlegrounds_aranna"));
  fs::create_directories(logs / "Hearthstone_2026_03_02_13_00_00/Power.log");  // not a file
  useInstall(dir_.path() / "Hearthstone");
  importFromGameLogs(a_);
  EXPECT_EQ(a_.dataPage.recordsStatus,
            "1 game found in 2 log folders, 1 new; 1 folder could not be read");

  useInstall(dir_.path() / "nowhere");
  importFromGameLogs(a_);
  EXPECT_TRUE(a_.dataPage.recordsStatusErr);
  EXPECT_EQ(a_.dataPage.recordsStatus,
            "Last attempt failed: the game's log folder was not found on this computer");
  EXPECT_FALSE(a_.dataPage.logImport.running);
}

// A folder chosen by hand is stored as chosen; with consent its old logs come in at once, and
// consent given where no game is found says nothing on the Match Data card.
TEST_F(LogOps, ChosenFolderIsStoredAndItsOldLogsImported) {
  useInstall(dir_.path() / "nowhere");
  grantLogConsent(a_);
  EXPECT_EQ(a_.dataPage.recordsStatus, "");
  EXPECT_FALSE(a_.dataPage.logImport.running);

  const fs::path install = dir_.path() / "Games/Hearthstone";
  write(install / "Logs/Hearthstone_2026_03_01_13_00_00/Power.log", game("battlegrounds_aranna"));
  setLogScanDir(a_, install.string());
  EXPECT_EQ(loadSettings(a_.settingsPath).LogScanDir, install.string());
  EXPECT_EQ(a_.dataPage.recordsStatus, "1 game found in 1 log folder, 1 new");
  EXPECT_EQ(a_.importedMatches.size(), 1u);
}

TEST_F(LogOps, OneImportAtATimeAndRefusalIsStored) {
  useInstall(dir_.path() / "Hearthstone");
  a_.dataPage.logImport.running = true;
  importFromGameLogs(a_);
  EXPECT_EQ(tasks_, 0);

  rejectLogConsent(a_);
  EXPECT_EQ(loadSettings(a_.settingsPath).LogScanConsent, std::optional<bool>(false));
  EXPECT_EQ(tasks_, 0);
}

}  // namespace
}  // namespace mirkle

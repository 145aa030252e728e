// The data page on the real window, against a card database and an art host on 127.0.0.1: the
// package from its download to an update and a failed one, the art prefetch and its cancel, the
// Match Data card's export and import, and its road from no consent to the games of the game's
// old launch folders in the archive.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "app/data_ops.h"
#include "app/match_ops.h"
#include "app/settings_ops.h"
#include "data/byte_format.h"
#include "hosts.h"
#include "images/image_cache.h"
#include "locales/catalog.h"
#include "locales/catalog_gen.h"
#include "platform/fake_file_dialogs.h"
#include "support/fixtures.h"
#include "window_test.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;
using test_support::Hosts;

class DataE2ETest : public test_support::WindowTest {
 protected:
  // Every language in both themes, as the page stands; then back to light and English. Each
  // language has a package of its own: one missing is downloaded first.
  void screenshotsEverywhere(const std::string& name) {
    for (const char* theme : {"light", "dark"}) {
      setTheme(state(), theme);
      for (const char* language : {"en", "zh-Hans", "ja"}) {
        setLanguage(state(), language);
        ASSERT_TRUE(turnUntil([&] {
          return dataStatus(state()).State != kStateDownloading && !state().dataPage.package.taking;
        }));
        settle();
        screenshot(name + "_" + theme + "_" + language);
      }
    }
    setTheme(state(), "light");
    setLanguage(state(), "en");
    settle();
  }
};

TEST_F(DataE2ETest, PackageFromDownloadToAnUpdateAndAFailedOne) {
  Hosts hosts(/*withLength=*/false);
  hosts.slowArt(1000);
  start(hosts.base());
  click("nav:/data");
  screenshot("data_1_empty");
  EXPECT_EQ(state().dataPage.package.status.State, kStateEmpty);

  // Without a length: an indeterminate bar, the size received, "—" and 0 %, and no error.
  click("button:" + msg::DownloadPackage(), /*settleAfter=*/false);
  ASSERT_TRUE(turnUntil([&] {
    return state().dataPage.package.status.State == kStateDownloading &&
           state().dataPage.package.status.ReceivedBytes > 0;
  }));
  const DataStatus during = state().dataPage.package.status;
  EXPECT_LE(during.TotalBytes, 0);
  EXPECT_EQ(during.LastError, "");
  EXPECT_THAT(progressLabel(during.ReceivedBytes, during.TotalBytes),
              ::testing::EndsWith(" / — · 0%"));
  screenshot("data_2_downloading");

  // Ready; the prefetch that follows a download runs slowly, and is cancelled.
  ASSERT_TRUE(turnUntil([&] { return dataStatus(state()).State == kStateReady; }));
  ASSERT_TRUE(
      turnUntil([&] { return state().dataPage.art.status.State == kImageStatePrefetching; }));
  settle();
  screenshot("data_3_ready_prefetching");
  click("button:" + msg::CancelPrefetch());
  ASSERT_TRUE(turnUntil([&] {
    return state().dataPage.art.status.State == kImageStateIdle && !state().dataPage.art.taking;
  }));
  settle();
  EXPECT_LT(state().dataPage.art.status.CachedCount, state().dataPage.art.status.TotalCount);
  EXPECT_TRUE(ui::findItem("button:" + msg::CompleteImages()).has_value());
  screenshot("data_4_prefetch_cancelled");
  hosts.slowArt(0);  // the other languages' prefetches may finish at once
  screenshotsEverywhere("data_ready");

  // A newer list on the server: two quick clicks make one check, then the update shows.
  hosts.lastModified("Tue, 08 Dec 2099 10:00:00 GMT");
  const int headsBefore = hosts.heads();
  startCardDataCheck(state());
  startCardDataCheck(state());
  EXPECT_TRUE(state().dataPage.checkingCardData);
  ASSERT_TRUE(turnUntil([&] { return !state().dataPage.checkingCardData; }));
  settle();
  EXPECT_EQ(hosts.heads(), headsBefore + 1);
  EXPECT_TRUE(state().dataPage.package.status.UpdateAvailable);
  EXPECT_TRUE(ui::findItem("button:" + msg::DownloadUpdate()).has_value());
  screenshot("data_5_update_available");

  // The update breaks off halfway: the package stays, the failure shows, the grid still works.
  hosts.cutCards();
  click("button:" + msg::DownloadUpdate(), /*settleAfter=*/false);
  ASSERT_TRUE(turnUntil([&] {
    const DataStatus st = dataStatus(state());
    return st.State != kStateDownloading && !st.LastError.empty();
  }));
  settle();
  EXPECT_EQ(state().dataPage.package.status.State, kStateReady);
  screenshotsEverywhere("data_6_update_failed");
  click("nav:/compendium");
  EXPECT_FALSE(state().cards.pool.empty());
  EXPECT_FALSE(state().compendiumPage.lists.value().cards.empty());
}

TEST_F(DataE2ETest, ExportThenImportOfTheSameFileAddsNothing) {
  start();
  auto dialogs = std::make_shared<platform::FakeFileDialogs>();
  state().dialogs = dialogs;
  Match m;
  m.start = absl::FromUnixSeconds(1'765'000'000);
  m.heroID = "TB_BaconShop_HERO_01";
  m.place = 2;
  applyScannedMatch(state(), m);
  click("nav:/data");
  const fs::path file = root_ / "mirkle-matches.json";
  dialogs->pushPath(file);
  click("button:" + msg::ExportMatches(), /*settleAfter=*/false);
  ASSERT_TRUE(turnUntil([&] { return !state().dataPage.recordsStatus.empty(); }));
  EXPECT_EQ(state().dataPage.recordsStatus, "Exported 1 matches");
  EXPECT_TRUE(fs::exists(file));
  state().dataPage.recordsStatus.clear();
  dialogs->pushPath(file);
  click("button:" + msg::ImportMatches(), /*settleAfter=*/false);
  ASSERT_TRUE(turnUntil([&] { return !state().dataPage.recordsStatus.empty(); }));
  settle();
  EXPECT_EQ(state().dataPage.recordsStatus, "Import done: 0 new, 1 already present");
  EXPECT_FALSE(state().dataPage.recordsStatusErr);
  EXPECT_EQ(state().importedMatches.size(), 1u);
  screenshot("data_records_imported");
}

void copyGame(const std::string& name, const fs::path& launchFolder) {
  const fs::path game = test_support::fixturePath("logs/bg-converted/" + name);
  fs::create_directories(launchFolder);
  fs::copy_file(game / "Power.log", launchFolder / "Power.log");
  fs::copy_file(game / "LoadingScreen.log", launchFolder / "LoadingScreen.log");
}

TEST_F(DataE2ETest, EnablingLogScanImportsTheOldLaunchFolders) {
  const fs::path install = root_ / "Hearthstone";
  copyGame("battlegrounds_aranna", install / "Logs/Hearthstone_2026_03_01_13_00_00");
  copyGame("battlegrounds_no_opponent_is_KelThuzad",
           install / "Logs/Hearthstone_2026_03_02_14_00_00");
  copyGame("battlegrounds_defeated_after_turn_three",
           install / "Logs/Hearthstone_2026_03_03_17_00_00");
  std::ofstream(settingsPath()) << nlohmann::json{{"logScanDir", install.string()}}.dump();
  start();
  click("nav:/data");
  screenshot("data_records_no_consent");
  EXPECT_FALSE(ui::findItem("button:" + msg::ImportFromLogs()).has_value());

  click("button:" + msg::RecordsScanEnable());
  ASSERT_TRUE(turnUntil([&] { return !state().dataPage.logImport.running; }));
  settle();
  // The live scan may have taken the newest folder's game first; the import counts all three.
  EXPECT_EQ(state().dataPage.recordsStatus.rfind("3 games found in 3 log folders, ", 0), 0u)
      << state().dataPage.recordsStatus;
  EXPECT_FALSE(state().dataPage.recordsStatusErr);
  EXPECT_EQ(state().importedMatches.size(), 3u);
  EXPECT_EQ(savedSettings()["logScanConsent"], true);
  EXPECT_FALSE(ui::findItem("button:" + msg::RecordsScanEnable()).has_value());

  // Again: nothing new.
  click("button:" + msg::ImportFromLogs());
  ASSERT_TRUE(turnUntil([&] { return !state().dataPage.logImport.running; }));
  settle();
  EXPECT_EQ(state().dataPage.recordsStatus, "3 games found in 3 log folders, 0 new");
  EXPECT_EQ(state().importedMatches.size(), 3u);

  for (const char* theme : {"light", "dark"}) {
    setTheme(state(), theme);
    for (const char* language : {"en", "zh-Hans", "ja"}) {
      setLanguage(state(), language);
      settle();
      // The status speaks the language it was made in: import again to have it in this one.
      click("button:" + msg::ImportFromLogs());
      ASSERT_TRUE(turnUntil([&] { return !state().dataPage.logImport.running; }));
      settle();
      screenshot(std::string("data_records_") + theme + "_" + language);
    }
  }
}

// The quiet check a moment after start finds a newer card list: the badge and the banner show
// at once, with no input to draw a frame for them.
TEST_F(DataE2ETest, StartUpCheckShowsTheUpdateWithoutInput) {
  Hosts hosts(true);
  start(hosts.base());
  downloadPackage();
  m_.reset();
  hosts.lastModified("Tue, 08 Dec 2099 10:00:00 GMT");
  const int headsBefore = hosts.heads();
  start(hosts.base(), /*checksAfter=*/absl::Seconds(1));
  ASSERT_TRUE(turnUntil([&] { return hosts.heads() > headsBefore; }));
  // Well inside the five seconds after which a drawn page would take a new status itself.
  const absl::Time until = absl::Now() + absl::Seconds(3);
  while (!state().dataPage.package.status.UpdateAvailable && absl::Now() < until) {
    desktop().turn(absl::Milliseconds(20));
  }
  EXPECT_TRUE(state().dataPage.package.status.UpdateAvailable);
  settle();
  EXPECT_TRUE(ui::findItem("button:" + msg::GoUpdate()).has_value());
  screenshot("data_startup_check_banner");
}

}  // namespace
}  // namespace mirkle

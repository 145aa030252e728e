// The data page on the real window: the Match Data card's road from no consent to the games of
// the game's old launch folders in the archive.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/settings_ops.h"
#include "locales/catalog.h"
#include "locales/catalog_gen.h"
#include "support/fixtures.h"
#include "window_test.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;
using DataE2ETest = test_support::WindowTest;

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
  ASSERT_TRUE(turnUntil([&] { return !state().logImport.running; }));
  settle();
  // The live scan may have taken the newest folder's game first; the import counts all three.
  EXPECT_EQ(state().recordsStatus.rfind("3 games found in 3 log folders, ", 0), 0u)
      << state().recordsStatus;
  EXPECT_FALSE(state().recordsStatusErr);
  EXPECT_EQ(state().importedMatches.size(), 3u);
  EXPECT_EQ(savedSettings()["logScanConsent"], true);
  EXPECT_FALSE(ui::findItem("button:" + msg::RecordsScanEnable()).has_value());

  // Again: nothing new.
  click("button:" + msg::ImportFromLogs());
  ASSERT_TRUE(turnUntil([&] { return !state().logImport.running; }));
  settle();
  EXPECT_EQ(state().recordsStatus, "3 games found in 3 log folders, 0 new");
  EXPECT_EQ(state().importedMatches.size(), 3u);

  for (const char* theme : {"light", "dark"}) {
    setTheme(state(), theme);
    for (const char* language : {"en", "zh-Hans", "ja"}) {
      setLanguage(state(), language);
      settle();
      // The status speaks the language it was made in: import again to have it in this one.
      click("button:" + msg::ImportFromLogs());
      ASSERT_TRUE(turnUntil([&] { return !state().logImport.running; }));
      settle();
      screenshot(std::string("data_records_") + theme + "_" + language);
    }
  }
}

}  // namespace
}  // namespace mirkle

// The stats page on the real window before any match is known: asking for consent, waiting for
// the game's logs, and the folder chosen by hand that brings the first match.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/settings_ops.h"
#include "locales/catalog_gen.h"
#include "platform/fake_file_dialogs.h"
#include "support/fixtures.h"
#include "window_test.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;
using StatsE2ETest = test_support::WindowTest;

TEST_F(StatsE2ETest, ConsentThenAChosenFolderBringsTheFirstMatch) {
  start();
  auto dialogs = std::make_shared<platform::FakeFileDialogs>();
  state().dialogs = dialogs;
  click("nav:/stats");
  for (const char* theme : {"light", "dark"}) {
    setTheme(state(), theme);
    for (const char* language : {"en", "zh-Hans", "ja"}) {
      setLanguage(state(), language);
      settle();
      screenshot(std::string("stats_consent_") + theme + "_" + language);
    }
  }
  setTheme(state(), "light");
  setLanguage(state(), "en");

  // Not now is remembered as a refusal, and the card stays.
  click("button:" + msg::LogConsentNotNow());
  EXPECT_EQ(savedSettings()["logScanConsent"], false);
  EXPECT_TRUE(ui::findItem("button:" + msg::LogConsentAgree()).has_value());

  // Agreeing switches to the waiting card at once; no game is installed here.
  click("button:" + msg::LogConsentAgree());
  EXPECT_EQ(savedSettings()["logScanConsent"], true);
  ASSERT_TRUE(ui::findItem("button:" + msg::LogScanPick()).has_value());
  screenshot("stats_waiting_not_found");

  // The install folder chosen by hand holds a real game: one scan brings it.
  const fs::path game = test_support::fixturePath("logs/bg-converted/battlegrounds_aranna");
  const fs::path install = root_ / "Hearthstone";
  fs::create_directories(install / "Logs");
  fs::copy_file(game / "Power.log", install / "Logs/Power.log");
  fs::copy_file(game / "LoadingScreen.log", install / "Logs/LoadingScreen.log");
  dialogs->pushPath(install);
  click("button:" + msg::LogScanPick(), /*settleAfter=*/false);
  ASSERT_TRUE(turnUntil([&] { return state().stats.has_value(); }));
  EXPECT_EQ(state().importedMatches.size(), 1u);
  EXPECT_EQ(savedSettings()["logScanDir"], install.string());
  ASSERT_EQ(dialogs->folders().size(), 1u);
  EXPECT_EQ(dialogs->folders()[0].title, msg::PickLogTitle());
  EXPECT_FALSE(ui::findItem("button:" + msg::LogScanPick()).has_value());
}

}  // namespace
}  // namespace mirkle

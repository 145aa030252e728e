#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/app_info.h"
#include "app/settings_ops.h"
#include "app/tavern_theme.h"
#include "locales/catalog.h"
#include "pages/routes.h"
#include "pages/shell_metrics.h"
#include "support/callback_host.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

TEST(NewAppTest, StartPageFiltersAndStatsRangeComeFromTheSettings) {
  struct Case {
    std::string startPage;
    int storedRange;
    std::string wantPath;
    int wantRange;
  };
  for (const Case& c : std::vector<Case>{{"home", 0, "/compendium", 30},
                                         {"settings", 7, "/settings", 7},
                                         {"home", 90, "/compendium", 90},
                                         {"home", 30, "/compendium", 30}}) {
    Settings s;
    s.StartPage = c.startPage;
    s.StatsRangeDays = c.storedRange;
    s.Filters = CompendiumFilters{.View = "heroes", .Tier = 9, .Race = ""};
    App a = newApp(s);
    EXPECT_EQ(a.router.current(), c.wantPath);
    EXPECT_EQ(a.router.history().size(), 1u) << "the start page is the first history entry";
    EXPECT_EQ(a.statsPage.rangeDays, c.wantRange);
    EXPECT_EQ(a.settings.StatsRangeDays, c.storedRange) << "the stored value is kept as it was";
    EXPECT_EQ(a.compendiumPage.filter.view, "heroes");
    EXPECT_EQ(a.compendiumPage.filter.tier, 0);
    EXPECT_EQ(a.compendiumPage.filter.race, neutralRaceValue);
    EXPECT_FALSE(a.shell.sidebarCollapsed);
  }
}

class SettingsOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("ops_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    a_ = newApp(Settings{});
    a_.settingsPath = dir_ / "settings.json";
    host_.onApplyTheme = [this](const std::string& v) {
      calls_.push_back("theme:" + v + saved(v));
    };
    host_.onApplyLocale = [this](const std::string& v) {
      calls_.push_back("locale:" + v + saved(v));
    };
    a_.host = &host_;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Whether the file already holds the value when a hook runs (the order of apply and save).
  std::string saved(const std::string& value) {
    // A file that does not exist yet gives an empty text, which counts as not saved. The quotes in
    // the search keep "ja" from matching inside a longer word.
    std::ifstream in(a_.settingsPath);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str().find("\"" + value + "\"") != std::string::npos ? "(saved)" : "";
  }

  fs::path dir_;
  test_support::CallbackHost host_;
  App a_;
  std::vector<std::string> calls_;
};

TEST_F(SettingsOpsTest, ThemeIsAppliedBeforeSavingAndLanguageAfter) {
  setTheme(a_, "dark");
  setLanguage(a_, "ja");
  EXPECT_EQ(calls_, (std::vector<std::string>{"theme:dark", "locale:ja(saved)"}));
  Settings back = loadSettings(a_.settingsPath);
  EXPECT_EQ(back.Theme, "dark");
  EXPECT_EQ(back.Language, "ja");
}

TEST_F(SettingsOpsTest, StartPageIsSavedButTheCurrentPageStays) {
  setStartPage(a_, "settings");
  EXPECT_EQ(a_.router.current(), "/compendium");
  EXPECT_EQ(loadSettings(a_.settingsPath).StartPage, "settings");
  setNotifications(a_, false);
  EXPECT_FALSE(loadSettings(a_.settingsPath).Notifications);
}

TEST_F(SettingsOpsTest, WithoutAPathNothingIsWritten) {
  a_.settingsPath.clear();
  setTheme(a_, "light");
  EXPECT_EQ(a_.settings.Theme, "light");
  // SetUp left the folder absent, so any write would show here.
  EXPECT_FALSE(fs::exists(dir_));
}

TEST(TavernThemeTest, ReplacesTheSlotsOfEachVariantAndKeepsTheRest) {
  ui::Theme lightBase = ui::baseTheme(false);
  ui::Theme light = tavernTheme(lightBase);
  EXPECT_EQ(light.Surface, ui::rgb(0xf4eee1));
  EXPECT_EQ(light.Selection, ui::rgb(0xb8860b, 56));
  EXPECT_EQ(light.Focus, ui::rgb(0xb8860b, 128));
  EXPECT_EQ(light.Danger, lightBase.Danger);
  EXPECT_EQ(lightBase.Surface, ui::baseTheme(false).Surface) << "the base is not changed";

  // The same call serves both variants: the base passed in decides which colours come out.
  ui::Theme dark = tavernTheme(ui::baseTheme(true));
  EXPECT_EQ(dark.Surface, ui::rgb(0x221c16));
  EXPECT_EQ(dark.Background, ui::rgb(0x161210));
  EXPECT_EQ(dark.Selection, ui::rgb(0xd4af37, 89));
  EXPECT_EQ(dark.Focus, ui::rgb(0xd4af37, 153));
  EXPECT_TRUE(dark.dark);
}

TEST(AppInfoTest, GameLocaleFollowsTheShownLanguage) {
  for (auto [lang, want] : std::vector<std::pair<std::string, std::string>>{
           {"en", "enUS"}, {"ja", "jaJP"}, {"zh-Hans", "zhCN"}}) {
    locales::setCurrentLanguage(lang);
    EXPECT_EQ(hsLocale(), want) << lang;
  }
  AppInfo info = currentAppInfo();
  EXPECT_EQ(info.name + " " + info.version, "mirkle " MIRKLE_PROJECT_VERSION);
  EXPECT_EQ(info.platform.find('/') != std::string::npos, true) << info.platform;
}

TEST(ShellTest, PageTitleFallsBackToTheCompendium) {
  // An earlier test in the same process may have left another language set.
  locales::setCurrentLanguage("en");
  EXPECT_EQ(pageTitle("/settings"), "Settings");
  EXPECT_EQ(pageTitle("/stats"), "Stats");
  EXPECT_EQ(pageTitle("/nowhere"), "Compendium");
  EXPECT_EQ(pageTitle("/"), "Compendium");
}

// The buttons sit where the layout says, the toggle after those at the left and the menu button
// before those at the right; the collapsed title clears the toggle.
TEST(ShellTest, TitleBandFollowsTheButtonLayout) {
  using B = platform::WindowButton;
  struct Case {
    const char* what;
    platform::ButtonLayout layout;
    bool systemTitleBar;
    std::vector<std::pair<B, float>> buttons;
    float toggleX, menuX;
  };
  const Case cases[] = {
      {"right, by default",
       platform::defaultButtonLayout(),
       false,
       {{B::Minimize, 906}, {B::Maximize, 936}, {B::Close, 966}},
       10,
       866},
      {"close at the left",
       {.left = {B::Close}, .right = {B::Minimize}},
       false,
       {{B::Close, 10}, {B::Minimize, 966}},
       42,
       926},
      {"the system's title bar", platform::defaultButtonLayout(), true, {}, 10, 958},
  };
  for (const Case& c : cases) {
    const TitleBandPlaces p = titleBandPlaces(c.layout, c.systemTitleBar, 1000);
    EXPECT_EQ(p.buttons, c.buttons) << c.what;
    EXPECT_EQ(p.toggleX, c.toggleX) << c.what;
    EXPECT_EQ(p.menuX, c.menuX) << c.what;
    EXPECT_EQ(p.buttonsTop, 14) << c.what;
    EXPECT_EQ(p.titlePadCollapsed, std::max(28.0f, c.toggleX + kToggleSize + 8 - 1)) << c.what;
  }
}

}  // namespace
}  // namespace mirkle

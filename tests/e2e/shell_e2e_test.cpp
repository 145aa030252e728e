// Drives mirkle's real window: the start-up, the shell and the settings page, with real
// input through the X server and frames read back from OpenGL.

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/startup.h"
#include "images/png_scale.h"
#include "locales/catalog.h"
#include "pages/views.h"
#include "platform/frame_capture.h"
#include "support/fixtures.h"
#include "ui/item_registry.h"
#include "window_test.h"

// Runs the program inside the test process and drives it by item name: a click finds a widget in
// the item registry, and the effect is then read from the in-memory state, the settings file on
// disk or a pixel of the drawn window. The loop advances only while a test turns it, directly or
// through click(), settle() and turnUntil(), so waits must go through these. Files the start-up
// should see, such as settings, are written before start(). One test also spawns the built binary,
// to check how a second launch meets the running window.
extern char** environ;

namespace mirkle {
namespace {

namespace fs = std::filesystem;

// sidebarPixel() is compared with these for exact equality, so a change to the sidebar's colour in
// either theme has to be repeated here.
constexpr uint32_t kSurfaceLight = 0xf4eee1;
constexpr uint32_t kSurfaceDark = 0x221c16;

using ShellE2ETest = test_support::WindowTest;

TEST_F(ShellE2ETest, OpensOnTheCompendiumAndVisitsEveryPage) {
  start();
  EXPECT_EQ(state().router.current(), "/compendium");
  EXPECT_EQ(desktop().window().width(), 1000);
  EXPECT_EQ(desktop().window().height(), 618);
  EXPECT_EQ(sidebarPixel(), kSurfaceLight);
  screenshot("01-start-home");
  int step = 2;
  for (const char* path : {"/comps", "/stats", "/data", "/settings", "/compendium"}) {
    click(std::string("nav:") + path);
    EXPECT_EQ(state().router.current(), path);
    EXPECT_EQ(state().router.history().back().path, path);
    screenshot(absl::StrCat("0", step++, "-nav-", path + 1));
  }
}

TEST_F(ShellE2ETest, ThemeAndLanguageApplyAtOnceAndAreSaved) {
  start();
  click("nav:/settings");
  screenshot("10-settings-light-en");

  // The last number in a segment's name is the option's position, not its value. For the theme 0
  // is system and 2 dark; for the language 0 follows the system, 2 is zh-Hans and 3 ja. Reordering
  // the options breaks these clicks.
  click("segment:##theme:2");
  EXPECT_EQ(state().settings.Theme, "dark");
  EXPECT_EQ(savedSettings()["theme"], "dark");
  EXPECT_EQ(sidebarPixel(), kSurfaceDark);
  screenshot("11-settings-dark");

  click("segment:##language:3");
  EXPECT_EQ(locales::currentLanguage(), "ja");
  EXPECT_EQ(savedSettings()["language"], "ja");
  settle();
  screenshot("12-settings-dark-ja");

  click("segment:##language:2");
  EXPECT_EQ(locales::currentLanguage(), "zh-Hans");
  screenshot("13-settings-dark-zh");

  click("segment:##language:0");
  EXPECT_EQ(locales::currentLanguage(), "en") << "the system language was pinned to English";
  // Following the system language is stored as a missing key, while the system theme below is
  // stored as the word "system". The checks for "en" and for the light surface rely on the test
  // environment resolving to English and light.
  EXPECT_FALSE(savedSettings().contains("language"));

  click("segment:##theme:0");
  EXPECT_EQ(savedSettings()["theme"], "system");
  EXPECT_EQ(sidebarPixel(), kSurfaceLight);

  click("segment:##startPage:1");
  EXPECT_EQ(savedSettings()["startPage"], "settings");
  EXPECT_EQ(state().router.current(), "/settings") << "the choice applies at the next start";

  bool before = state().settings.Notifications;
  click("switch:##notifications");
  EXPECT_EQ(savedSettings()["notifications"], !before);
}

TEST_F(ShellE2ETest, StoredStartPageAndThemeAreUsedAtStart) {
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before start() reads it.
  std::ofstream(settingsPath())
      << R"({"theme":"dark","startPage":"settings","language":"zh-Hans"})";
  start();
  EXPECT_EQ(state().router.current(), "/settings");
  EXPECT_EQ(sidebarPixel(), kSurfaceDark);
  EXPECT_EQ(locales::currentLanguage(), "zh-Hans");
  screenshot("20-start-settings-dark-zh");
}

TEST_F(ShellE2ETest, CollapsingTheSidebarSlidesItAwayAndBack) {
  start();
  click("sidebarToggle");
  EXPECT_TRUE(state().shell.sidebarCollapsed);
  EXPECT_EQ(state().shell.sidebarWidth, 0);
  screenshot("30-sidebar-collapsed");
  EXPECT_NE(sidebarPixel(), kSurfaceLight) << "the page background shows where the sidebar was";
  click("sidebarToggle");
  EXPECT_FALSE(state().shell.sidebarCollapsed);
  EXPECT_EQ(state().shell.sidebarWidth, 220);
}

TEST_F(ShellE2ETest, IdleWindowDrawsNoFrames) {
  start();
  int64_t frames = desktop().framesDrawn();
  for (int i = 0; i < 5; ++i) desktop().turn(absl::Milliseconds(100));
  EXPECT_EQ(desktop().framesDrawn(), frames);
  // A posted function draws exactly when it arrives.
  bool ran = false;
  // The function holds a reference to `ran` and runs only when the loop turns, so settle() has to
  // come before the check.
  desktop().poster()([&] { ran = true; });
  settle();
  EXPECT_TRUE(ran);
  EXPECT_GT(desktop().framesDrawn(), frames);
}

// Closing keeps the program running. Hidden (as behind a status icon), the window costs no frames,
// and a second launch shows it.
TEST_F(ShellE2ETest, ClosingKeepsRunningAndASecondLaunchShowsTheHiddenWindow) {
  start();
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(desktop().window().sdl());
  SDL_PushEvent(&close);
  settle();
  EXPECT_FALSE(desktop().quitRequested());
  desktop().window().hide();
  settle();
  ASSERT_FALSE(desktop().window().visible());
  // Hidden, the loop waits for events instead of spinning on the frames it still wanted.
  int turns = 0;
  for (const absl::Time until = absl::Now() + absl::Milliseconds(300); absl::Now() < until;) {
    desktop().turn(absl::Milliseconds(100));
    ++turns;
  }
  EXPECT_LT(turns, 30);

  pid_t pid = 0;
  char* argv[] = {const_cast<char*>(MIRKLE_BINARY), nullptr};
  ASSERT_EQ(posix_spawn(&pid, MIRKLE_BINARY, nullptr, nullptr, argv, environ), 0);
  turnUntil([&] { return desktop().window().visible(); });
  int status = -1;
  // Another library may reap the child first; its exit code is checked when we get it.
  if (waitpid(pid, &status, 0) == pid) {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  settle();
  EXPECT_TRUE(desktop().window().visible());
}

// A launch from a session without XDG_RUNTIME_DIR (ssh beside the desktop, `sudo -u`) meets the
// same instance: it shows the running window and exits instead of running a second copy.
TEST_F(ShellE2ETest, ALaunchWithoutTheRuntimeFolderHandsOverToo) {
  start();
  desktop().window().hide();
  settle();
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!std::string_view(*e).starts_with("XDG_RUNTIME_DIR=")) env.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>(MIRKLE_BINARY), nullptr};
  ASSERT_EQ(posix_spawn(&pid, MIRKLE_BINARY, nullptr, nullptr, argv, envp.data()), 0);
  EXPECT_TRUE(turnUntil([&] { return desktop().window().visible(); }));
  // A second copy that kept running is ended here, not waited for.
  int status = -1;
  pid_t got = 0;
  for (int i = 0; i < 100 && (got = waitpid(pid, &status, WNOHANG)) == 0; ++i) {
    desktop().turn(absl::Milliseconds(50));
  }
  if (got == 0) {
    ::kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the second launch kept running";
  }
  if (got == pid) {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// A start that only hands over to the running instance does none of the instance's work: it
// never settles an update (which would roll a running new version back).
TEST_F(ShellE2ETest, AStartThatHandsOverDoesNotActAsTheInstance) {
  start();
  bool actedAsInstance = false;
  absl::StatusOr<std::unique_ptr<Mirkle>> second = Mirkle::start(mirkleViews(), {}, [&] {
    actedAsInstance = true;
    return absl::OkStatus();
  });
  EXPECT_TRUE(absl::IsAlreadyExists(second.status())) << second.status();
  EXPECT_FALSE(actedAsInstance);
}

TEST_F(ShellE2ETest, QuitShortcutEndsTheLoop) {
  start();
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_q;
  // SDL_PushEvent leaves SDL's own keyboard state alone, so Ctrl is visible only to code that
  // reads the modifier from the event itself.
  key.key.keysym.mod = KMOD_LCTRL;
  SDL_PushEvent(&key);
  desktop().turn(absl::Milliseconds(50));
  EXPECT_TRUE(state().quitting);
  EXPECT_TRUE(desktop().quitRequested());
}

TEST_F(ShellE2ETest, UnwritableSettingsFileKeepsTheInMemoryChoice) {
  // A directory where settings.json belongs: it cannot be read nor replaced.
  fs::create_directories(settingsPath());
  start();
  click("nav:/settings");
  click("segment:##theme:2");
  EXPECT_EQ(state().settings.Theme, "dark");
  EXPECT_EQ(sidebarPixel(), kSurfaceDark);
  // The failed save must also leave what stood in its way untouched.
  EXPECT_TRUE(fs::is_directory(settingsPath()));
}

TEST_F(ShellE2ETest, CachedArtBecomesATextureOfTheWindow) {
  start();
  const fs::path cached = state().images->artPath("BGS_004");
  fs::create_directories(cached.parent_path());
  const RgbaImage art{.width = 64, .height = 88, .pixels = std::vector<uint8_t>(64 * 88 * 4, 180)};
  const absl::StatusOr<std::string> png = encodePNG(RgbaView::of(art));
  ASSERT_TRUE(png.ok()) << png.status();
  std::ofstream(cached, std::ios::binary) << *png;
  EXPECT_FALSE(state().bitmaps->get("BGS_004").has_value());  // starts the load
  std::optional<Bitmap> bitmap;
  turnUntil([&] { return (bitmap = state().bitmaps->get("BGS_004")).has_value(); });
  ASSERT_TRUE(bitmap.has_value());
  EXPECT_NE(bitmap->texture, 0u);
  EXPECT_GT(bitmap->width, 0);
}

TEST_F(ShellE2ETest, ConsentedScanOfTheChosenFolderArchivesItsGame) {
  const fs::path game = test_support::fixturePath("logs/bg-converted/battlegrounds_aranna");
  const fs::path install = root_ / "Hearthstone";
  fs::create_directories(install / "Logs");
  std::ofstream(install / "Hearthstone.exe") << "MZ";  // the game itself is installed there
  fs::copy_file(game / "Power.log", install / "Logs/Power.log");
  fs::copy_file(game / "LoadingScreen.log", install / "Logs/LoadingScreen.log");
  std::ofstream(settingsPath()) << nlohmann::json{
      {"logScanConsent", true},
      {"logScanDir", install.string()}}.dump();
  start();
  // The first scan runs at start; its match reaches the UI thread through a post.
  turnUntil([&] { return !state().importedMatches.empty(); });
  ASSERT_EQ(state().importedMatches.size(), 1u);
  EXPECT_EQ(state().logScan->snapshot().dir, install.string());
  // The statistics were rebuilt with it (the fixture's game is years old: outside the window,
  // but counted among all games).
  ASSERT_TRUE(state().statsPage.snapshot.has_value());
  EXPECT_EQ(state().statsPage.snapshot->tiles[0].foot, "1 game all-time");
  // The game's logging was switched on in the chosen folder.
  EXPECT_TRUE(fs::exists(install / "client.config"));

  std::ifstream in(root_ / "config/mirkle/importedMatches.json");
  std::stringstream ss;
  ss << in.rdbuf();
  nlohmann::json archive = nlohmann::json::parse(ss.str(), nullptr, false);
  ASSERT_TRUE(archive.is_object()) << ss.str();
  ASSERT_EQ(archive["matches"].size(), 1u);
  EXPECT_EQ(archive["matches"][0]["heroId"], state().importedMatches[0].heroID);
}

}  // namespace
}  // namespace mirkle

// The window on a desktop as users have it: a real window manager places and moves it, and the
// pointer is a real X pointer (XTest), not events pushed into SDL. Hover must land on what is
// under the pointer wherever the window is, before and after clicks, after moves by the window
// manager and by dragging the title band; the menu button's Quit ends the process. On a plain
// desktop (no portal, zenity, kdialog nor status icon), mirkle's own chooser asks for files and
// folders, and closing leaves the window in the task bar.

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/file_chooser_ops.h"
#include "app/log_ops.h"
#include "hosts.h"
#include "locales/catalog_gen.h"
#include "matches/records.h"
#include "platform/private_bus.h"
#include "support/fixtures.h"
#include "ui/item_registry.h"
#include "window_test.h"
#include "x_desktop.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;
using test_support::Hosts;
using test_support::WindowManager;
using test_support::XDesktop;

class DesktopInputE2ETest : public test_support::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(x_.ok()) << "no X display";
    wm_ = WindowManager::start(x_);
    ASSERT_TRUE(wm_.has_value()) << "openbox did not come up (the set-up installs it)";
  }
  void TearDown() override {
    WindowTest::TearDown();
    wm_.reset();
  }

  ::Window xwin() { return test_support::xWindowOf(desktop().window().sdl()); }

  // Turns the loop until `done`, for at most a few seconds.
  bool turnFor(const std::function<bool()>& done, absl::Duration limit = absl::Seconds(5)) {
    const absl::Time until = absl::Now() + limit;
    while (!done() && absl::Now() < until) desktop().turn(absl::Milliseconds(10));
    return done();
  }

  // The real pointer moved to `p` in the window, through the screen position the X server gives.
  void pointerAt(ImVec2 p) {
    const auto [wx, wy] = x_.screenPosition(xwin());
    x_.pointerTo(wx + static_cast<int>(p.x), wy + static_cast<int>(p.y));
    turnFor([&] {
      const ImVec2 m = ImGui::GetIO().MousePos;
      return std::abs(m.x - std::floor(p.x)) < 1.5f && std::abs(m.y - std::floor(p.y)) < 1.5f;
    });
    settle();
  }

  void clickAt(ImVec2 p) {
    pointerAt(p);
    x_.button(true);
    desktop().turn(absl::Milliseconds(30));
    x_.button(false);
    settle();
  }

  // The item `name` clicked (twice for a double click) with the real pointer.
  void clickItem(const std::string& name, int times = 1) {
    settle();
    const std::optional<ui::ItemRect> r = scrolledIntoView(name);
    ASSERT_TRUE(r.has_value()) << "no item " << name << " on screen";
    pointerAt(r->center());
    // Each press and release in a frame of its own, as a hand makes them.
    const auto seen = [&](bool down) {
      return turnFor([&] { return ImGui::GetIO().MouseDown[0] == down; }, absl::Seconds(1));
    };
    for (int i = 0; i < times; ++i) {
      x_.button(true);
      EXPECT_TRUE(seen(true));
      x_.button(false);
      EXPECT_TRUE(seen(false));
    }
    settle();
  }

  // Keys pressed on the real keyboard, one at a time (ImGui sees a press and its release in
  // separate frames).
  void tapKey(KeySym sym, bool shift = false) {
    if (shift) x_.key(XK_Shift_L, true);
    x_.key(sym, true);
    desktop().turn(absl::Milliseconds(20));
    x_.key(sym, false);
    if (shift) x_.key(XK_Shift_L, false);
    desktop().turn(absl::Milliseconds(20));
  }
  void typeOnKeyboard(const std::string& text) {
    for (char c : text) {
      const auto [sym, shift] = x_.keyFor(c);
      tapKey(sym, shift);
    }
    settle();
  }

  // The pointer over the card `id`: its own detail shows, and no other card's.
  void expectHoverLandsOn(const std::string& id, const std::string& other, const char* when) {
    SCOPED_TRACE(when);
    const std::optional<ui::ItemRect> cell = ui::findItem("card:" + id);
    ASSERT_TRUE(cell.has_value()) << id;
    pointerAt(cell->center());
    EXPECT_TRUE(turnFor([&] { return ui::findItem("tooltip:" + id).has_value(); }))
        << "the card under the pointer shows no detail";
    EXPECT_FALSE(ui::findItem("tooltip:" + other).has_value());
    const ImVec2 m = ImGui::GetIO().MousePos;
    EXPECT_NEAR(m.x, cell->center().x, 1.5f);
    EXPECT_NEAR(m.y, cell->center().y, 1.5f);
  }

  // The first card of the grid and the second card of its second row.
  std::pair<std::string, std::string> twoCards() {
    std::vector<std::string> ids;
    for (const CardListRow& row : state().compendiumPage.lists.value().rows) {
      if (row.header || row.cards.size() < 2) continue;
      ids.emplace_back(ids.empty() ? row.cards[0].id : row.cards[1].id);
      if (ids.size() == 2) break;
    }
    EXPECT_EQ(ids.size(), 2u);
    return {ids.at(0), ids.at(1)};
  }

  void moveWindowTo(int x, int y) {
    x_.askWindowManagerToMove(xwin(), x, y);
    EXPECT_TRUE(turnFor([&] {
      return x_.screenPosition(xwin()) == std::pair{x, y};
    })) << "the window manager did not move the window to "
        << x << "," << y;
    settle();
  }

  XDesktop x_;
  std::optional<WindowManager> wm_;
};

TEST_F(DesktopInputE2ETest, HoverFollowsTheRealPointerWhereverTheWindowIs) {
  Hosts hosts(true);
  start(hosts.base());
  downloadPackage();
  settle();
  const auto [first, second] = twoCards();

  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{137, 91}, {263, 170}, {41, 150}}) {
    SCOPED_TRACE(::testing::Message() << "window at " << x << "," << y);
    moveWindowTo(x, y);
    expectHoverLandsOn(first, second, "before a click");
    expectHoverLandsOn(second, first, "before a click");
    clickAt(ui::findItem("card:" + first)->center());
    expectHoverLandsOn(second, first, "after a click");
    expectHoverLandsOn(first, second, "after a click");
  }
  screenshot("desktop_hover_after_moves");

  // Dragged by an empty part of the title band, as a user moves it.
  const auto [x0, y0] = x_.screenPosition(xwin());
  const ImVec2 grip{600, 26};
  pointerAt(grip);
  x_.button(true);
  for (int step = 1; step <= 10; ++step) {
    x_.pointerTo(x0 + static_cast<int>(grip.x) + 8 * step,
                 y0 + static_cast<int>(grip.y) - 5 * step);
    desktop().turn(absl::Milliseconds(20));
  }
  x_.button(false);
  ASSERT_TRUE(turnFor([&] {
    return x_.screenPosition(xwin()) != std::pair{x0, y0};
  })) << "the title band did not drag the window";
  settle();
  const auto [x1, y1] = x_.screenPosition(xwin());
  EXPECT_GT(x1, x0);
  EXPECT_LT(y1, y0);
  expectHoverLandsOn(first, second, "after a title-band drag");
  expectHoverLandsOn(second, first, "after a title-band drag");
}

// The menu button opens the application menu under the real pointer; Quit, chosen there, ends
// the program: in this process the loop, and the installed binary's whole process.
TEST_F(DesktopInputE2ETest, MenuButtonQuitEndsTheProgram) {
  start();
  moveWindowTo(120, 90);
  const std::optional<ui::ItemRect> button = ui::findItem("menuButton");
  ASSERT_TRUE(button.has_value());
  clickAt(button->center());
  const std::string quitLabel = "menu:Quit mirkle";
  ASSERT_TRUE(turnFor([&] { return ui::findItem(quitLabel).has_value(); }))
      << "the menu did not open";
  screenshot("desktop_menu_open");
  const ImVec2 quit = ui::findItem(quitLabel)->center();
  clickAt(quit);
  EXPECT_TRUE(desktop().quitRequested());
  m_.reset();

  // The program as a user starts it, at the same place and size: the same clicks end it.
  const fs::path config = root_ / "config/mirkle/windowState.json";
  std::ofstream(config) << R"({"main": {"x": 120, "y": 90, "width": 1000, "height": 618}})";
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>(MIRKLE_BINARY), nullptr};
  ASSERT_EQ(posix_spawn(&pid, MIRKLE_BINARY, nullptr, nullptr, argv, environ), 0);
  ::Window win = None;
  for (int i = 0; i < 300 && win == None; ++i) {
    for (::Window w : x_.clientWindows()) {
      XWindowAttributes at;
      if (XGetWindowAttributes(x_.display(), w, &at) && at.map_state == IsViewable) win = w;
    }
    if (win == None) absl::SleepFor(absl::Milliseconds(100));
  }
  if (win == None) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    FAIL() << "the program's window did not appear";
  }
  const auto tap = [&](ImVec2 p) {
    const auto [wx, wy] = x_.screenPosition(win);
    x_.pointerTo(wx + static_cast<int>(p.x), wy + static_cast<int>(p.y));
    absl::SleepFor(absl::Milliseconds(300));
    x_.button(true);
    absl::SleepFor(absl::Milliseconds(60));
    x_.button(false);
    absl::SleepFor(absl::Milliseconds(500));
  };
  absl::SleepFor(absl::Seconds(1));  // its first frames
  tap(button->center());
  tap(quit);
  int status = -1;
  pid_t done = 0;
  for (int i = 0; i < 200 && done == 0; ++i) {
    done = waitpid(pid, &status, WNOHANG);
    if (done == 0) absl::SleepFor(absl::Milliseconds(100));
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the program still ran 20 s after Quit";
  }
  ASSERT_EQ(done, pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A desktop with no session services to speak of: a session bus of the test's own with no portal
// and no status icon host on it, and a PATH without zenity or kdialog. Set up after the window
// manager is running (its start looks it up on PATH).
class PlainSession {
 public:
  explicit PlainSession(const fs::path& root) : bus_(test_support::PrivateBus::start()) {
    EXPECT_NE(bus_, nullptr) << "dbus-daemon did not start (the set-up installs it)";
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "PATH"}) {
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
    }
    if (bus_) setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
    fs::create_directories(root / "bin");
    setenv("PATH", (root / "bin").c_str(), 1);
  }
  ~PlainSession() {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  PlainSession(const PlainSession&) = delete;
  PlainSession& operator=(const PlainSession&) = delete;

 private:
  std::unique_ptr<test_support::PrivateBus> bus_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

// "Choose Install Folder" on the stats page opens mirkle's own chooser; a folder chosen there with
// the real pointer becomes the watched folder, and its game becomes the statistics.
TEST_F(DesktopInputE2ETest, WithoutASystemChooserTheInstallFolderIsChosenInTheWindow) {
  PlainSession session(root_);
  const fs::path home = root_ / "home";
  const fs::path install = home / "Installs/Hearthstone";
  const fs::path game = test_support::fixturePath("logs/bg-converted/battlegrounds_aranna");
  fs::create_directories(install / "Logs");
  fs::copy_file(game / "Power.log", install / "Logs/Power.log");
  fs::copy_file(game / "LoadingScreen.log", install / "Logs/LoadingScreen.log");
  fs::create_directories(home / ".wine/drive_c");  // a launcher's prefix: one of the places
  fs::create_directories(home / "炉石传说");
  fs::create_directories(home / ".cache");
  std::ofstream(settingsPath()) << R"({"logScanConsent": true})";
  start();
  moveWindowTo(90, 60);
  clickItem("nav:/stats");
  clickItem("button:" + msg::LogScanPick());
  ASSERT_TRUE(turnFor([&] { return ui::findItem("field:##chooserPath").has_value(); }))
      << "the in-window chooser did not open";
  const FileChooserState& c = state().chooser;
  EXPECT_EQ(c.request.mode, platform::ChooserMode::PickFolder);
  EXPECT_EQ(c.folder, home) << "the chooser opens in the home folder";
  EXPECT_EQ(c.request.title, msg::PickLogTitle());
  EXPECT_TRUE(ui::findItem("chooserPlace:" + (home / ".wine/drive_c").string()).has_value());
  EXPECT_TRUE(ui::findItem("chooserEntry:炉石传说").has_value());
  EXPECT_FALSE(ui::findItem("chooserEntry:.cache").has_value()) << "hidden folders show unasked";
  EXPECT_TRUE(state().statsPage.folderProblem.empty())
      << "no chooser on the desktop is no failure: " << state().statsPage.folderProblem;
  EXPECT_EQ(replacementGlyphsDrawn(), 0);
  screenshot("chooser_folder_home");

  clickItem("switch:##chooserHidden");
  ASSERT_TRUE(turnFor([&] { return ui::findItem("chooserEntry:.cache").has_value(); }));
  clickItem("chooserEntry:Installs", 2);
  ASSERT_TRUE(turnFor([&] { return c.folder == home / "Installs"; }));
  clickItem("chooserEntry:Hearthstone");
  clickItem("button:" + msg::PickLogButton());
  EXPECT_FALSE(c.open);
  ASSERT_TRUE(turnUntil([&] { return state().statsPage.snapshot.has_value(); }))
      << "the chosen folder's game did not arrive";
  EXPECT_EQ(state().settings.LogScanDir, install.string());
  EXPECT_EQ(savedSettings()["logScanDir"], install.string());
  EXPECT_EQ(savedSettings()["chooserFolder"], install.string());

  // The next chooser opens where this one was left; the places lead elsewhere.
  pickLogScanDir(state(), FolderPickFrom::StatsPage);
  ASSERT_TRUE(turnFor([&] { return c.open && c.folder == install; }));
  clickItem("chooserPlace:" + (home / ".wine/drive_c").string());
  ASSERT_TRUE(turnFor([&] { return c.folder == home / ".wine/drive_c"; }));
  clickItem("button:" + msg::ChooserCancel());
  EXPECT_FALSE(c.open);
  EXPECT_EQ(state().settings.LogScanDir, install.string());

  // The chooser in every theme and language, opened in each (its title is the one it was asked
  // with), at home with the hidden folders shown.
  state().settings.ChooserFolder = home.string();
  for (const char* theme : {"light", "dark"}) {
    setTheme(state(), theme);
    for (const char* language : {"en", "zh-Hans", "ja"}) {
      setLanguage(state(), language);
      settle();
      pickLogScanDir(state(), FolderPickFrom::StatsPage);
      ASSERT_TRUE(turnFor([&] { return c.open && c.folder == home; }));
      chooserSetShowHidden(state(), true);
      ASSERT_TRUE(turnFor([&] { return c.entries.size() == 4; }));
      settle();
      EXPECT_EQ(replacementGlyphsDrawn(), 0) << theme << " " << language;
      screenshot(std::string("chooser_") + theme + "_" + language);
      chooserCancel(state());
      settle();
    }
  }
}

// Import and export on the data page open mirkle's own chooser: a path typed on the keyboard
// leads to the file, the keyboard imports it, and the export is saved where the import was found,
// under its suggested name.
TEST_F(DesktopInputE2ETest, WithoutASystemChooserMatchesAreImportedAndExportedInTheWindow) {
  PlainSession session(root_);
  const fs::path backups = root_ / "home/Backups";
  fs::create_directories(backups);
  Match m;
  m.start = absl::FromUnixSeconds(1'767'000'000);
  m.heroID = "TB_BaconShop_HERO_01";
  m.place = 2;
  std::ofstream(backups / "old.json") << exportMatchesBackup({m}, absl::Now()).value();
  std::ofstream(backups / "notes.txt") << "not a match file";
  start();
  moveWindowTo(90, 60);
  clickItem("nav:/data");
  clickItem("button:" + msg::ImportMatches());
  ASSERT_TRUE(turnFor([&] { return ui::findItem("field:##chooserPath").has_value(); }))
      << "the in-window chooser did not open";
  const FileChooserState& c = state().chooser;
  EXPECT_EQ(c.request.mode, platform::ChooserMode::OpenFile);

  clickItem("field:##chooserPath");
  x_.key(XK_Control_L, true);
  tapKey(XK_a);
  x_.key(XK_Control_L, false);
  typeOnKeyboard("~/Backups");
  tapKey(XK_Return);
  ASSERT_TRUE(turnFor([&] { return c.folder == backups; })) << "typed: " << c.pathText;
  EXPECT_TRUE(ui::findItem("chooserEntry:old.json").has_value());
  EXPECT_FALSE(ui::findItem("chooserEntry:notes.txt").has_value()) << "only JSON files show";
  screenshot("chooser_import");
  // The arrow key selects the file, Enter imports it.
  tapKey(XK_Down);
  EXPECT_EQ(c.selected, 0);
  tapKey(XK_Return);
  ASSERT_TRUE(turnUntil([&] { return state().importedMatches.size() == 1; }));
  EXPECT_EQ(state().dataPage.recordsStatus, msg::RecordsImported(1, 0));

  clickItem("button:" + msg::ExportMatches());
  ASSERT_TRUE(turnFor([&] { return c.open && c.folder == backups; }));
  EXPECT_EQ(c.request.mode, platform::ChooserMode::SaveFile);
  EXPECT_EQ(c.fileName, exportFileName(absl::Now()));
  screenshot("chooser_export");
  clickItem("button:" + msg::ChooserSave());
  ASSERT_TRUE(turnUntil([&] { return state().dataPage.recordsStatus == msg::RecordsExported(1); }))
      << state().dataPage.recordsStatus;
  EXPECT_TRUE(fs::exists(backups / exportFileName(absl::Now())));

  // Saving over a file asks first; the second press replaces it.
  clickItem("button:" + msg::ExportMatches());
  ASSERT_TRUE(turnFor([&] { return c.open; }));
  clickItem("button:" + msg::ChooserSave());
  ASSERT_TRUE(turnFor([&] { return !c.replacing.empty(); })) << "no question before replacing";
  clickItem("button:" + msg::ChooserReplace());
  EXPECT_FALSE(c.open);
}

// Where no status icon host runs, closing (by the window manager or the window's own button)
// leaves the window minimised in the task bar, and the task bar brings it back; with Quit chosen
// in the settings, closing quits.
TEST_F(DesktopInputE2ETest, WithoutAStatusIconClosingMinimisesAndTheTaskBarBringsItBack) {
  PlainSession session(root_);
  start();
  moveWindowTo(90, 60);
  const ::Window w = xwin();
  EXPECT_EQ(x_.wmState(w), NormalState);
  const auto backFromTheTaskBar = [&](const char* after) {
    SCOPED_TRACE(after);
    ASSERT_TRUE(turnFor([&] { return x_.wmState(w) == IconicState; }))
        << "the window is not minimised";
    EXPECT_FALSE(desktop().quitRequested());
    const std::vector<::Window> listed = x_.clientWindows();
    EXPECT_TRUE(std::find(listed.begin(), listed.end(), w) != listed.end())
        << "the window left the task bar";
    x_.askWindowManagerToActivate(w);
    ASSERT_TRUE(turnFor([&] { return x_.wmState(w) == NormalState; }))
        << "the task bar did not bring it back";
    const int64_t frames = desktop().framesDrawn();
    clickItem("nav:/settings");
    EXPECT_GT(desktop().framesDrawn(), frames);
  };
  x_.askWindowManagerToClose(w);
  backFromTheTaskBar("closed by the window manager");
  clickItem("windowButton:close");
  backFromTheTaskBar("closed by its button");
  screenshot("settings_close_action");

  // Minimised, the window comes back when mirkle is started again too.
  x_.askWindowManagerToClose(w);
  ASSERT_TRUE(turnFor([&] { return x_.wmState(w) == IconicState; }));
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>(MIRKLE_BINARY), nullptr};
  ASSERT_EQ(posix_spawn(&pid, MIRKLE_BINARY, nullptr, nullptr, argv, environ), 0);
  EXPECT_TRUE(turnFor([&] { return x_.wmState(w) == NormalState; }, absl::Seconds(20)))
      << "a second start did not bring the minimised window back";
  int status = -1;
  // Another library may reap the child first; its exit code is checked when we get it.
  if (waitpid(pid, &status, 0) == pid) {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  settle();

  clickItem("segment:##closeAction:1");
  EXPECT_EQ(savedSettings()["closeAction"], "quit");
  x_.askWindowManagerToClose(w);
  EXPECT_TRUE(turnFor([&] { return desktop().quitRequested(); }));
}

}  // namespace
}  // namespace mirkle

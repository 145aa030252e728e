// The window on a desktop as users have it: a real window manager places and moves it, and the
// pointer is a real X pointer (XTest), not events pushed into SDL. Hover must land on what is
// under the pointer wherever the window is, before and after clicks, after moves by the window
// manager and by dragging the title band; the menu button's Quit ends the process.

#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosts.h"
#include "locales/catalog_gen.h"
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

}  // namespace
}  // namespace mirkle

// The window on a desktop that states its scale and its window buttons' layout: openbox manages
// it, the X resources say Xft.dpi, a stand-in portal on a bus of the test's own says the button
// layout, and keys and clicks are real X input (XTest).

#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/match_ops.h"
#include "app/settings_ops.h"
#include "platform/bus_stand_ins.h"
#include "platform/private_bus.h"
#include "support/card_list.h"
#include "support/write_package.h"
#include "ui/item_registry.h"
#include "window_test.h"
#include "x_desktop.h"

namespace mirkle {
namespace {

using test_support::FakeSettingsPortal;
using test_support::PrivateBus;
using test_support::WindowManager;
using test_support::XDesktop;

constexpr uint32_t kSurfaceLight = 0xf4eee1;

class DesktopLookE2ETest : public test_support::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) return;
    // The server starts afresh when its last client goes (the test before's): it may be a moment
    // before it takes connections again.
    for (int i = 0; i < 100 && !x_->ok(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      x_.emplace();
    }
    ASSERT_TRUE(x_->ok()) << "no X display";
    wm_ = WindowManager::start(*x_);
    ASSERT_TRUE(wm_.has_value()) << "openbox did not come up (the set-up installs it)";
    for (const char* hint : {"GDK_SCALE", "GDK_DPI_SCALE", "SDL_VIDEODRIVER"}) unsetenv(hint);
  }
  void TearDown() override {
    WindowTest::TearDown();
    if (x_->ok()) x_->setResources("");
    wm_.reset();
    if (bus_) {
      if (oldAddress_) {
        setenv("DBUS_SESSION_BUS_ADDRESS", oldAddress_->c_str(), 1);
      } else {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
      }
    }
  }

  // A session bus of the test's own, for the stand-in portal.
  void privateBus() {
    bus_ = PrivateBus::start();
    ASSERT_NE(bus_, nullptr) << "dbus-daemon did not start (the set-up installs it)";
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) oldAddress_ = old;
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
  }

  ::Window xwin() { return test_support::xWindowOf(desktop().window().sdl()); }

  // Up on the screen and managed: openbox has put its frame around the window.
  void startManaged() {
    start();
    ASSERT_TRUE(turnUntil([&] {
      for (::Window w : x_->clientWindows()) {
        if (w == xwin()) return true;
      }
      return false;
    }));
    settle();
  }

  // The height in pixels of the ink of a sidebar entry's label: the rows right of its icon that
  // hold a pixel at least half way from the sidebar's colour to the text's (the faint edge of
  // an anti-aliased stroke is not the stroke).
  int sidebarLabelHeight(const std::string& route) {
    // Away from the entries, whose hover would change their colour.
    const auto [wx, wy] = x_->screenPosition(xwin());
    x_->pointerTo(wx + desktop().window().width() / 2, wy + desktop().window().height() - 20);
    settle();
    const std::optional<ui::ItemRect> r = ui::findItem("nav:" + route);
    if (!r) return 0;
    const platform::Image& frame = desktop().lastFrame();
    const float scale = desktop().interfaceScale();
    const int x0 = static_cast<int>(r->min.x + 40 * scale);
    const int x1 = static_cast<int>(r->max.x) - 2;
    int top = -1;
    int bottom = -1;
    for (int y = static_cast<int>(r->min.y) + 1; y < static_cast<int>(r->max.y) - 1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const uint32_t c = frame.rgbAt(x, y);
        // The green channel: the text is dark, the sidebar light, in the light theme.
        if (((c >> 8) & 0xff) < ((kSurfaceLight >> 8) & 0xff) / 2) {
          if (top < 0) top = y;
          bottom = y;
          break;
        }
      }
    }
    return top < 0 ? 0 : bottom - top + 1;
  }

  // Control held while `key` is pressed, on the real keyboard.
  void ctrlKey(KeySym key) {
    x_->key(XK_Control_L, true);
    x_->key(key, true);
    x_->key(key, false);
    x_->key(XK_Control_L, false);
    turnUntil([&] { return false; }, absl::Milliseconds(300));
    settle();
  }

  // The real pointer clicks the item, through the screen position the X server gives.
  void clickItem(const std::string& name) {
    settle();
    const std::optional<ui::ItemRect> r = ui::findItem(name);
    ASSERT_TRUE(r.has_value()) << "no item " << name;
    const auto [wx, wy] = x_->screenPosition(xwin());
    x_->pointerTo(wx + static_cast<int>(r->center().x), wy + static_cast<int>(r->center().y));
    settle();
    x_->button(true);
    desktop().turn(absl::Milliseconds(30));
    x_->button(false);
    desktop().turn(absl::Milliseconds(30));
  }

  // Shown, and not iconified.
  bool windowUp() {
    const Uint32 flags = SDL_GetWindowFlags(desktop().window().sdl());
    return (flags & SDL_WINDOW_SHOWN) && !(flags & SDL_WINDOW_HIDDEN) &&
           !(flags & SDL_WINDOW_MINIMIZED);
  }

  using WindowTest::turnUntil;
  bool turnUntil(const std::function<bool()>& done, absl::Duration limit) {
    const absl::Time until = absl::Now() + limit;
    while (!done() && absl::Now() < until) desktop().turn(absl::Milliseconds(10));
    return done();
  }

  std::optional<XDesktop> x_{std::in_place};
  std::optional<WindowManager> wm_;
  std::unique_ptr<PrivateBus> bus_;
  std::optional<std::string> oldAddress_;
};

// Xft.dpi 192 makes every length twice as long as at 96, the text with it, baked sharp at the
// size rather than stretched; Ctrl+= grows it by a tenth, and the size is there at the next start.
TEST_F(DesktopLookE2ETest, TextFollowsXftDpiAndCtrlPlusGrowsIt) {
  x_->setResources("Xft.antialias:\t1\nXft.dpi:\t96\n");
  startManaged();
  EXPECT_FLOAT_EQ(desktop().interfaceScale(), 1);
  const int at96 = sidebarLabelHeight("/settings");
  ASSERT_GT(at96, 0);
  // No text under 12 px at 100 %: a CJK character is one em wide, and the figures-only faces'
  // figures are 0.6 of theirs.
  for (const ImFont* font : ImGui::GetIO().Fonts->Fonts) {
    const float px = ImGui::GetIO().FontGlobalScale;
    if (const ImFontGlyph* cjk = font->FindGlyphNoFallback(0x6700)) {  // 最, of the menu
      EXPECT_GE(cjk->AdvanceX * px, 12) << font->ConfigData->Name;
    } else if (const ImFontGlyph* zero = font->FindGlyphNoFallback('0')) {
      EXPECT_GE(zero->AdvanceX * px, 0.6 * 12) << font->ConfigData->Name;
    }
  }
  screenshot("xft_dpi_96");
  m_.reset();

  x_->setResources("Xft.antialias:\t1\nXft.dpi:\t192\n");
  startManaged();
  EXPECT_FLOAT_EQ(desktop().interfaceScale(), 2);
  const int at192 = sidebarLabelHeight("/settings");
  screenshot("xft_dpi_192");
  // Twice as tall, but for the pixel the hinting rounds the smaller size to.
  EXPECT_NEAR(at192, 2 * at96, 2) << "label ink " << at96 << " px at 96 dpi, " << at192
                                  << " px at 192";
  const std::optional<ui::ItemRect> nav = ui::findItem("nav:/settings");
  ASSERT_TRUE(nav.has_value());
  EXPECT_NEAR(nav->max.y - nav->min.y, 2 * 32, 0.5) << "the sidebar's rows grow with the text";

  ctrlKey(XK_equal);
  EXPECT_FLOAT_EQ(desktop().interfaceScale(), 2.2f);
  const int grown = sidebarLabelHeight("/settings");
  EXPECT_GT(grown, at192) << "Ctrl+= did not grow the text";
  RecordProperty("labelInkAt96", at96);
  RecordProperty("labelInkAt192", at192);
  RecordProperty("labelInkAt192Plus10", grown);
  screenshot("xft_dpi_192_ctrl_plus");
  EXPECT_EQ(savedSettings().value("interfaceSize", 0), 110);
  m_.reset();

  startManaged();
  EXPECT_EQ(state().settings.InterfaceSize, 110);
  EXPECT_FLOAT_EQ(desktop().interfaceScale(), 2.2f);
  EXPECT_EQ(sidebarLabelHeight("/settings"), grown);

  // Ctrl+- steps back, Ctrl+0 returns to the desktop's size and leaves no key in the file.
  ctrlKey(XK_minus);
  EXPECT_FLOAT_EQ(desktop().interfaceScale(), 2);
  ctrlKey(XK_minus);
  EXPECT_FLOAT_EQ(desktop().interfaceScale(), 1.8f);
  ctrlKey(XK_0);
  EXPECT_FLOAT_EQ(desktop().interfaceScale(), 2);
  EXPECT_FALSE(savedSettings().contains("interfaceSize"));
}

// The close button sits where the desktop's button layout puts it, at either end, follows the
// layout as it changes, and closes the window when clicked.
TEST_F(DesktopLookE2ETest, CloseButtonSitsWhereTheButtonLayoutSaysAndCloses) {
  privateBus();
  FakeSettingsPortal portal(bus_->address(),
                            {{"org.gnome.desktop.wm.preferences button-layout",
                              test_support::stringVariant("close,minimize,maximize:appmenu")}});
  startManaged();
  const float width = static_cast<float>(desktop().window().width());
  std::optional<ui::ItemRect> close = ui::findItem("windowButton:close");
  ASSERT_TRUE(close.has_value());
  EXPECT_LT(close->max.x, 60) << "close is the first button at the left";
  const std::optional<ui::ItemRect> maximize = ui::findItem("windowButton:maximize");
  ASSERT_TRUE(maximize.has_value());
  EXPECT_LT(maximize->max.x, 120);
  const std::optional<ui::ItemRect> toggle = ui::findItem("sidebarToggle");
  ASSERT_TRUE(toggle.has_value());
  EXPECT_GT(toggle->min.x, maximize->max.x) << "the sidebar toggle follows the buttons";
  screenshot("buttons_left");
  clickItem("windowButton:close");
  EXPECT_TRUE(turnUntil([&] { return !windowUp(); }, absl::Seconds(5)))
      << "the close button at the left did not close the window";

  desktop().window().show();
  ASSERT_TRUE(turnUntil([&] { return windowUp(); }, absl::Seconds(5)));
  portal.changed("org.gnome.desktop.wm.preferences", "button-layout",
                 test_support::stringVariant("appmenu:minimize,maximize,close"));
  ASSERT_TRUE(turnUntil(
      [&] {
        close = ui::findItem("windowButton:close");
        return close && close->min.x > width / 2;
      },
      absl::Seconds(5)))
      << "the close button did not move to the right";
  EXPECT_NEAR(close->max.x, width - 10, 1) << "close is the outermost button at the right";
  screenshot("buttons_right");
  clickItem("windowButton:close");
  EXPECT_TRUE(turnUntil([&] { return !windowUp(); }, absl::Seconds(5)))
      << "the close button at the right did not close the window";
}

// A double click on the empty title band maximises the window and another restores it; with the
// system title bar chosen, the window manager frames the window and mirkle's buttons go.
TEST_F(DesktopLookE2ETest, TitleBandDoubleClickMaximizesAndTheSystemTitleBarReplacesTheButtons) {
  startManaged();
  auto doubleClickTitle = [&] {
    const auto [wx, wy] = x_->screenPosition(xwin());
    x_->pointerTo(wx + desktop().window().width() / 2, wy + 26);
    settle();
    // At a hand's pace: the window manager takes each press as the start of a move and lets
    // go of the pointer at the release.
    for (int i = 0; i < 2; ++i) {
      x_->button(true);
      turnUntil([] { return false; }, absl::Milliseconds(70));
      x_->button(false);
      turnUntil([] { return false; }, absl::Milliseconds(70));
    }
  };
  ASSERT_FALSE(desktop().window().zoomed());
  doubleClickTitle();
  EXPECT_TRUE(turnUntil([&] { return desktop().window().zoomed(); }, absl::Seconds(5)))
      << "a double click on the title band did not maximise";
  settle();
  screenshot("title_double_click_maximized");
  doubleClickTitle();
  EXPECT_TRUE(turnUntil([&] { return !desktop().window().zoomed(); }, absl::Seconds(5)))
      << "a second double click did not restore";

  click("nav:/settings");
  click("switch:##systemTitleBar");
  EXPECT_EQ(savedSettings().value("systemTitleBar", false), true);
  EXPECT_TRUE(desktop().window().systemDecorations());
  EXPECT_FALSE(ui::findItem("windowButton:close").has_value());
  // The window manager put its frame around the window: its extents have a title bar.
  const Atom extents = XInternAtom(x_->display(), "_NET_FRAME_EXTENTS", False);
  EXPECT_TRUE(turnUntil(
      [&] {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long top = 0;
        if (XGetWindowProperty(x_->display(), xwin(), extents, 0, 4, False, XA_CARDINAL, &type,
                               &format, &count, &after, &data) == Success &&
            data != nullptr && count == 4) {
          top = reinterpret_cast<const long*>(data)[2];
        }
        if (data != nullptr) XFree(data);
        return top > 0;
      },
      absl::Seconds(5)))
      << "openbox drew no title bar";
  screenshot("system_title_bar");
}

// Every page at 100 % and at 200 % in each language, for a person to look at: nothing drawn
// with a missing character, the sidebar's entries twice as tall at 200 %.
TEST_F(DesktopLookE2ETest, EveryPageAtBothSizesInEachLanguage) {
  const nlohmann::json cards = test_support::cardList(120, 20, 30);
  for (const char* locale : {"enUS", "zhCN", "jaJP"}) {
    std::filesystem::create_directories(root_ / "config/mirkle/data");
    // Xlib's Status macro stands where absl's type would be named.
    const auto written =
        test_support::writePackage(root_ / "config/mirkle/data", locale, cards.dump());
    ASSERT_TRUE(written.ok()) << written;
  }
  std::ofstream(settingsPath()) << R"({"logScanConsent": false})";
  startManaged();
  for (int i = 0; i < 6; ++i) {
    Match m;
    m.start = absl::Now() - absl::Hours(6 * (i + 1));
    m.heroID = cards[static_cast<size_t>(120 + 20 + i % 30)]["id"].get<std::string>();
    m.place = 1 + i;
    applyScannedMatch(state(), m);
  }
  for (int size : {100, 200}) {
    setInterfaceSize(state(), size);
    settle();
    for (const char* language : {"en", "zh-Hans", "ja"}) {
      setLanguage(state(), language);
      settle();
      for (const char* route : {"/compendium", "/comps", "/stats", "/data", "/settings"}) {
        click(std::string("nav:") + route);
        const std::string name = std::string("look_") + std::to_string(size) + "_" + language +
                                 "_" + std::string(route + 1);
        SCOPED_TRACE(name);
        EXPECT_EQ(replacementGlyphsDrawn(), 0) << "a character missing";
        const std::optional<ui::ItemRect> nav = ui::findItem("nav:/data");
        ASSERT_TRUE(nav.has_value());
        EXPECT_NEAR(nav->max.y - nav->min.y, 32 * size / 100.0, 0.5);
        screenshot(name);
      }
    }
  }
}

}  // namespace
}  // namespace mirkle

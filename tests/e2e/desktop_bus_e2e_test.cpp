// The running program on a session bus of the test's own, with stand-ins for the desktop's
// status-icon watcher, notification server and settings portal: the way back to a hidden window
// and a System theme that follows the desktop.

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "platform/bus_stand_ins.h"
#include "platform/private_bus.h"
#include "window_test.h"

namespace mirkle {
namespace {

using test_support::FakeNotifications;
using test_support::FakeSettingsPortal;
using test_support::FakeWatcher;
using test_support::Host;
using test_support::PrivateBus;

constexpr uint32_t kSurfaceLight = 0xf4eee1;
constexpr uint32_t kSurfaceDark = 0x221c16;

class DesktopBusE2ETest : public test_support::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) return;
    bus_ = PrivateBus::start();
    ASSERT_NE(bus_, nullptr) << "dbus-daemon did not start (the set-up installs it)";
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) oldAddress_ = old;
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
  }
  void TearDown() override {
    WindowTest::TearDown();
    if (oldAddress_) {
      setenv("DBUS_SESSION_BUS_ADDRESS", oldAddress_->c_str(), 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }

  // A menu item of the status icon chosen as a panel chooses it.
  void choose(Host& host, const std::string& item, dbus_int32_t id) {
    using test_support::args;
    using test_support::V;
    const Host::Answer answer = host.call(item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                                          args(id, "clicked", V{0}, dbus_uint32_t{0}));
    EXPECT_TRUE(answer.error.empty()) << answer.error;
  }

  // Turns the loop for a while, for what must not happen.
  void turnFor(absl::Duration d) {
    const absl::Time until = absl::Now() + d;
    while (absl::Now() < until) desktop().turn(absl::Milliseconds(20));
  }

  std::unique_ptr<PrivateBus> bus_;
  std::optional<std::string> oldAddress_;
};

// The icon registers with the desktop's watcher; closing hides the window behind it, its menu's
// Show brings it back, and Quit ends the program. Nothing needs a note.
TEST_F(DesktopBusE2ETest, StatusIconShowsTheWindowAndQuits) {
  FakeWatcher watcher(bus_->address());
  FakeNotifications notes(bus_->address());
  start();
  ASSERT_TRUE(turnUntil([&] { return watcher.registered().size() == 1; }));
  const std::string item = watcher.registered()[0];
  Host host(bus_->address());

  // Closing goes the window manager's road: the loop takes it.
  state().host->closeWindow();
  EXPECT_TRUE(turnUntil([&] { return !desktop().window().visible(); }));
  choose(host, item, 1);  // Show mirkle
  ASSERT_TRUE(turnUntil([&] { return desktop().window().visible(); }));
  turnFor(absl::Milliseconds(500));
  EXPECT_TRUE(notes.calls().empty()) << "a note although the icon shows the way back";

  choose(host, item, 3);  // Quit mirkle
  ASSERT_TRUE(turnUntil([&] { return desktop().quitRequested(); }));
  EXPECT_TRUE(state().quitting);
}

// The System theme follows the portal's colour scheme while mirkle runs: the next frame is in
// the other palette.
TEST_F(DesktopBusE2ETest, SystemThemeFollowsTheDesktop) {
  FakeSettingsPortal portal(bus_->address(), 2);  // light
  start();
  EXPECT_EQ(state().appearance.themeSource, "system");
  EXPECT_EQ(sidebarPixel(), kSurfaceLight);
  portal.changed("org.freedesktop.appearance", "color-scheme", test_support::uintVariant(1));
  ASSERT_TRUE(turnUntil([&] { return sidebarPixel() == kSurfaceDark; }));
  screenshot("desktop_scheme_dark");
  portal.changed("org.freedesktop.appearance", "color-scheme", test_support::uintVariant(2));
  ASSERT_TRUE(turnUntil([&] { return sidebarPixel() == kSurfaceLight; }));
  screenshot("desktop_scheme_light");
}

}  // namespace
}  // namespace mirkle

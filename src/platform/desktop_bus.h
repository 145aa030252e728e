#pragma once

// The desktop's session-bus services for a window that hides on close: a status icon whose
// menu brings it back, desktop notifications, and the colour scheme, text scaling and window
// buttons' layout the desktop prefers, as they change.
//
// The bus gets a private connection and a dispatch thread of its own. Every callback runs on
// that thread, never with a lock of the bus held; post to the UI thread from there, and never
// destroy the DesktopBus from a callback. The methods are safe to call from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"

namespace mirkle::platform {

// The status icon's menu, in the interface language.
struct TrayMenuLabels {
  std::string show{};
  std::string checkUpdates{};
  std::string quit{};
};

// The status icon's picture as RGBA rows, top to bottom. Empty leaves the host to find the
// icon by its name in the icon theme.
struct TrayIcon {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba{};
};

// The desktop's text scaling factor and window buttons' layout; each nothing when not said.
struct DesktopLook {
  std::optional<double> textScalingFactor{};
  std::optional<std::string> buttonLayout{};
};

struct DesktopBusOptions {
  std::function<void()> onShow{};  // the icon clicked, or Show chosen from its menu
  std::function<void()> onCheckUpdates{};
  std::function<void()> onQuit{};
  // The desktop's colour scheme changed: true dark, false light, nothing for no preference.
  std::function<void(std::optional<bool>)> onColorScheme{};
  // The text scaling or the button layout changed.
  std::function<void(DesktopLook)> onDesktopLook{};
  TrayMenuLabels labels{};
  TrayIcon icon{};
  // The icon's name in the desktop's icon theme, for the status icon and notifications, and a
  // folder of icon themes that holds it besides the desktop's own (a tree unpacked in one's
  // home); empty: none.
  std::string iconName = "mirkle";
  std::string iconThemePath{};
};

class DesktopBus {
 public:
  // Connects to the session bus (`busAddress`, or the user's when empty), shows the status icon
  // wherever a panel hosts such icons, now or later, and reads the colour scheme. An error when
  // there is no bus to connect to, or the labels or the icon are malformed.
  static absl::StatusOr<std::unique_ptr<DesktopBus>> start(DesktopBusOptions options,
                                                           const std::string& busAddress = "");

  virtual ~DesktopBus() = default;

  // Whether the status icon is registered with a watcher that is still there: whether a hidden
  // window has a way back.
  virtual bool statusItemShown() const = 0;

  // New menu labels (the interface language changed); hosts showing the menu fetch them again.
  virtual absl::Status setMenuLabels(TrayMenuLabels labels) = 0;

  // Whether a notification service runs. Asks the bus, so it blocks briefly.
  virtual bool notificationsAvailable() const = 0;

  // Shows a desktop notification. Blocks until the service answers, at most a few seconds.
  virtual absl::Status notify(const std::string& summary, const std::string& body) = 0;

  // The desktop's colour scheme as last known: read at start, then followed.
  virtual std::optional<bool> colorScheme() const = 0;

  // The text scaling and the button layout as last known: read at start, then followed.
  virtual DesktopLook desktopLook() const = 0;
};

}  // namespace mirkle::platform

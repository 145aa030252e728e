#pragma once

// The status icon: an org.kde.StatusNotifierItem object at /StatusNotifierItem, registered with
// the desktop's org.kde.StatusNotifierWatcher, and again whenever a watcher appears. Its menu is
// the object DbusMenu serves at /MenuBar. Internal to src/platform.

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include <dbus/dbus.h>

#include "absl/status/status.h"
#include "platform/dbus_export.h"
#include "platform/desktop_bus.h"

namespace mirkle::platform {

class StatusNotifierItem {
 public:
  StatusNotifierItem(DBusConnection* conn, const TrayIcon& icon, std::string iconName,
                     std::string iconThemePath, std::function<void()> onActivate);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // Exports the object, follows the watcher's name and registers with the watcher there is.
  // Blocks for the bus's answer to the match rule only; registration completes on the
  // connection's dispatch thread.
  absl::Status start();

  // Registered with a watcher that is still there.
  bool shown() const { return shown_; }

 private:
  static DBusHandlerResult onCall(DBusConnection* conn, DBusMessage* msg, void* self);
  static DBusHandlerResult onBusMessage(DBusConnection* conn, DBusMessage* msg, void* self);
  void answer(DBusMessage* msg);
  void registerWithWatcher();

  DBusConnection* conn_;
  std::vector<uint8_t> argb_;  // the icon as IconPixmap carries it
  int iconWidth_;
  int iconHeight_;
  std::string iconName_;
  std::string iconThemePath_;
  std::function<void()> onActivate_;
  std::vector<dbus::Property> properties_;
  bool exported_ = false;
  bool filtering_ = false;
  // The dispatch thread's alone once start() has returned.
  dbus_uint32_t registerSerial_ = 0;
  std::atomic<bool> shown_{false};
};

}  // namespace mirkle::platform

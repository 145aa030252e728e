#pragma once

// The status icon's menu: a com.canonical.dbusmenu object at /MenuBar holding Show,
// Check for Updates… and Quit. Internal to src/platform.

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include <dbus/dbus.h>

#include "absl/status/status.h"
#include "platform/dbus_export.h"
#include "platform/desktop_bus.h"

namespace mirkle::platform {

enum class TrayAction { kShow, kCheckUpdates, kQuit };

class DbusMenu {
 public:
  // `labels` must pass checkLabels(). `onAction` runs on the dispatch thread after the host has
  // had its answer.
  DbusMenu(DBusConnection* conn, TrayMenuLabels labels, std::function<void(TrayAction)> onAction);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  absl::Status start();

  // New labels, a new layout revision, and a LayoutUpdated signal so hosts fetch it. Safe from
  // any thread.
  absl::Status setLabels(TrayMenuLabels labels);

  // Labels the bus can carry: all UTF-8.
  static absl::Status checkLabels(const TrayMenuLabels& labels);

 private:
  // The labels and their revision, taken together.
  std::pair<TrayMenuLabels, dbus_uint32_t> current() const;
  static DBusHandlerResult onCall(DBusConnection* conn, DBusMessage* msg, void* self);
  void answer(DBusMessage* msg);
  void answerGetLayout(DBusMessage* msg);
  void answerGetGroupProperties(DBusMessage* msg);
  void answerGetProperty(DBusMessage* msg);
  void answerEvent(DBusMessage* msg);
  void answerEventGroup(DBusMessage* msg);
  void answerAboutToShow(DBusMessage* msg);
  void answerAboutToShowGroup(DBusMessage* msg);

  DBusConnection* conn_;
  std::function<void(TrayAction)> onAction_;
  std::vector<dbus::Property> properties_;
  bool exported_ = false;
  // A std::mutex, which ThreadSanitizer sees through; the system's abseil is not built for it.
  mutable std::mutex mu_;
  TrayMenuLabels labels_;
  dbus_uint32_t revision_ = 1;
};

}  // namespace mirkle::platform

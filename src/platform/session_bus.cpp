#include "platform/session_bus.h"

#include <dbus/dbus.h>

#include "platform/dbus_bus.h"

namespace mirkle::platform {
namespace {

// One short call on the shared session bus; null when there is no bus or no answer.
dbus::MessagePtr call(DBusMessage* msg) {
  return dbus::callBlocking(dbus::sharedSessionBus().get(), dbus::MessagePtr(msg), 500);
}

}  // namespace

bool notificationsSupported() {
  DBusMessage* msg = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner");
  const char* name = "org.freedesktop.Notifications";
  dbus_message_append_args(msg, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  dbus::MessagePtr reply = call(msg);
  if (!reply) return false;
  dbus_bool_t owned = false;
  DBusError err;
  dbus_error_init(&err);
  if (!dbus_message_get_args(reply.get(), &err, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID)) {
    owned = false;
  }
  dbus_error_free(&err);
  return owned;
}

std::optional<bool> systemPrefersDark() {
  DBusMessage* msg = dbus_message_new_method_call("org.freedesktop.portal.Desktop",
                                                  "/org/freedesktop/portal/desktop",
                                                  "org.freedesktop.portal.Settings", "Read");
  const char* ns = "org.freedesktop.appearance";
  const char* key = "color-scheme";
  dbus_message_append_args(msg, DBUS_TYPE_STRING, &ns, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID);
  dbus::MessagePtr reply = call(msg);
  if (!reply) return std::nullopt;
  // The value arrives as a variant, nested once more by older portals.
  std::optional<bool> result;
  DBusMessageIter it;
  if (dbus_message_iter_init(reply.get(), &it)) {
    while (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
      DBusMessageIter inner;
      dbus_message_iter_recurse(&it, &inner);
      it = inner;
    }
    if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_UINT32) {
      dbus_uint32_t v = 0;
      dbus_message_iter_get_basic(&it, &v);
      if (v == 1) result = true;   // prefer dark
      if (v == 2) result = false;  // prefer light
    }
  }
  return result;
}

}  // namespace mirkle::platform

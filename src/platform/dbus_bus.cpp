#include "platform/dbus_bus.h"

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"

namespace mirkle::platform::dbus {

void ConnectionClose::operator()(DBusConnection* c) const {
  dbus_connection_close(c);
  dbus_connection_unref(c);
}

SharedConnection sharedSessionBus() {
  DBusError err;
  dbus_error_init(&err);
  DBusConnection* conn = dbus_bus_get(DBUS_BUS_SESSION, &err);
  dbus_error_free(&err);
  if (!conn) return nullptr;
  dbus_connection_set_exit_on_disconnect(conn, false);
  return SharedConnection(conn);
}

absl::StatusOr<PrivateConnection> openPrivateBus(const std::string& address) {
  DBusError err;
  dbus_error_init(&err);
  DBusConnection* raw = nullptr;
  if (address.empty()) {
    raw = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
  } else {
    raw = dbus_connection_open_private(address.c_str(), &err);
  }
  if (!raw) {
    absl::Status st = absl::UnavailableError(
        absl::StrCat("D-Bus: cannot connect: ", err.message ? err.message : "no bus"));
    dbus_error_free(&err);
    return st;
  }
  PrivateConnection conn(raw);
  dbus_connection_set_exit_on_disconnect(raw, false);
  if (!address.empty() && !dbus_bus_register(raw, &err)) {
    absl::Status st = absl::UnavailableError(
        absl::StrCat("D-Bus: cannot register: ", err.message ? err.message : "unknown"));
    dbus_error_free(&err);
    return st;
  }
  return conn;
}

MessagePtr callBlocking(DBusConnection* conn, MessagePtr msg, int timeoutMs) {
  if (!conn || !msg) return nullptr;
  DBusError err;
  dbus_error_init(&err);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(conn, msg.get(), timeoutMs, &err);
  dbus_error_free(&err);
  return MessagePtr(reply);
}

}  // namespace mirkle::platform::dbus

/*
 * Opens private bus connections and makes blocking requests, turning libdbus's null returns and
 * error structs into absl statuses. Requests go through call(): callBlocking drops its status, and
 * nameHasOwner builds on callBlocking. Error text belongs to the DBusError, so it is copied into a
 * status before the error is freed.
 */
#include "platform/dbus_bus.h"

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"

namespace mirkle::platform::dbus {

// A private connection has to be closed before its last reference goes; unref alone does not close
// it.
void ConnectionClose::operator()(DBusConnection* c) const {
  dbus_connection_close(c);
  dbus_connection_unref(c);
}

absl::StatusOr<PrivateConnection> openPrivateBus(const std::string& address) {
  DBusError err;
  dbus_error_init(&err);
  DBusConnection* raw = nullptr;
  if (address.empty()) {
    raw = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
  } else {
    // Unlike dbus_bus_get_private, this only connects; the registration with the bus follows
    // below.
    raw = dbus_connection_open_private(address.c_str(), &err);
  }
  if (!raw) {
    absl::Status st = absl::UnavailableError(
        absl::StrCat("D-Bus: cannot connect: ", err.message ? err.message : "no bus"));
    dbus_error_free(&err);
    return st;
  }
  // Owned from here on, so a failed registration closes the connection on return.
  PrivateConnection conn(raw);
  // libdbus otherwise ends the whole process when a bus connection drops.
  dbus_connection_set_exit_on_disconnect(raw, false);
  if (!address.empty() && !dbus_bus_register(raw, &err)) {
    absl::Status st = absl::UnavailableError(
        absl::StrCat("D-Bus: cannot register: ", err.message ? err.message : "unknown"));
    dbus_error_free(&err);
    return st;
  }
  return conn;
}

absl::StatusOr<MessagePtr> call(DBusConnection* conn, MessagePtr msg, int timeoutMs) {
  if (!conn) return absl::UnavailableError("D-Bus: no connection");
  if (!msg) return absl::ResourceExhaustedError("D-Bus: out of memory");
  DBusError err;
  dbus_error_init(&err);
  // An error reply from the callee also comes back as null with err filled in, so a non-null reply
  // is a real answer.
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(conn, msg.get(), timeoutMs, &err);
  if (!reply) {
    absl::Status st = absl::UnavailableError(
        absl::StrCat(dbus_message_get_member(msg.get()), ": ",
                     err.message ? err.message : (err.name ? err.name : "no answer")));
    dbus_error_free(&err);
    return st;
  }
  return MessagePtr(reply);
}

MessagePtr callBlocking(DBusConnection* conn, MessagePtr msg, int timeoutMs) {
  absl::StatusOr<MessagePtr> reply = call(conn, std::move(msg), timeoutMs);
  return reply.ok() ? *std::move(reply) : nullptr;
}

absl::Status addMatch(DBusConnection* conn, const std::string& rule) {
  DBusError err;
  dbus_error_init(&err);
  // Passing an error is what makes libdbus wait for the bus's answer; with null a refused rule
  // would go unnoticed.
  dbus_bus_add_match(conn, rule.c_str(), &err);
  if (!dbus_error_is_set(&err)) return absl::OkStatus();
  absl::Status st = absl::UnavailableError(
      absl::StrCat("D-Bus: cannot add the match rule ", rule, ": ", err.message));
  dbus_error_free(&err);
  return st;
}

bool nameHasOwner(DBusConnection* conn, const char* name, int timeoutMs) {
  MessagePtr msg(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                              DBUS_INTERFACE_DBUS, "NameHasOwner"));
  if (!msg || !dbus_message_append_args(msg.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
    return false;
  }
  MessagePtr reply = callBlocking(conn, std::move(msg), timeoutMs);
  dbus_bool_t owned = false;
  if (!reply ||
      !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID)) {
    return false;
  }
  return owned;
}

}  // namespace mirkle::platform::dbus

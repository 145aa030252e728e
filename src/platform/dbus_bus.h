#pragma once

// The few libdbus steps every D-Bus user in the platform layer needs: getting a connection and
// making one blocking call. Internal to src/platform; callers include <dbus/dbus.h> themselves.

#include <memory>
#include <string>

#include <dbus/dbus.h>

#include "absl/status/statusor.h"

namespace mirkle::platform::dbus {

struct MessageUnref {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using MessagePtr = std::unique_ptr<DBusMessage, MessageUnref>;

// Closes and releases a private connection.
struct ConnectionClose {
  void operator()(DBusConnection* c) const;
};
using PrivateConnection = std::unique_ptr<DBusConnection, ConnectionClose>;

// A connection of its own, registered with the bus at `address` (the session bus when empty),
// for a caller that waits for signals and must not take messages meant for others.
absl::StatusOr<PrivateConnection> openPrivateBus(const std::string& address);

// Sends `msg` and waits up to `timeoutMs` for the reply. An error names the bus's or the
// callee's reason ("no such name", a timeout, the callee's own error).
absl::StatusOr<MessagePtr> call(DBusConnection* conn, MessagePtr msg, int timeoutMs);

// As call(), for callers that only need to know whether an answer came: null when `conn` is
// null, the call failed or timed out, or the callee answered with an error.
MessagePtr callBlocking(DBusConnection* conn, MessagePtr msg, int timeoutMs);

// Asks the bus to pass on the signals that match `rule`; blocks for the bus's answer.
absl::Status addMatch(DBusConnection* conn, const std::string& rule);

// Whether some connection owns the bus name `name` now. False when it cannot be asked.
bool nameHasOwner(DBusConnection* conn, const char* name, int timeoutMs);

}  // namespace mirkle::platform::dbus

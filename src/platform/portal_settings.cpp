/*
 * Asks the settings portal over D-Bus whether the desktop prefers dark or light. readColorScheme
 * sends one blocking Read call and hands the reply's first argument to decodeColorScheme, which
 * unwraps it and maps the number. Decoding errors are kept apart there, but readColorScheme folds
 * them into an empty result.
 */
#include "platform/portal_settings.h"

#include "absl/status/status.h"
#include "platform/dbus_bus.h"

namespace mirkle::platform::dbus {
namespace {

// Asked at start-up, where a portal that is slow to come up must not hold up the window.
constexpr int kReadTimeoutMs = 500;

}  // namespace

absl::StatusOr<std::optional<bool>> decodeColorScheme(DBusMessageIter* value) {
  DBusMessageIter it = *value;
  // Peels however many variant layers there are: a variant in a variant holding 1 takes two
  // rounds, a bare number none. Working on a copy leaves the caller's iterator where it was.
  while (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
    DBusMessageIter inner;
    dbus_message_iter_recurse(&it, &inner);
    it = inner;
  }
  if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32) {
    return absl::InvalidArgumentError("color-scheme: not an unsigned number");
  }
  dbus_uint32_t v = 0;
  dbus_message_iter_get_basic(&it, &v);
  if (v == 1) return true;   // prefer dark
  if (v == 2) return false;  // prefer light
  return std::nullopt;
}

std::optional<bool> readColorScheme(DBusConnection* conn) {
  MessagePtr msg(dbus_message_new_method_call(kSettingsPortalName, kSettingsPortalPath,
                                              kSettingsInterface, "Read"));
  const char* ns = kAppearanceNamespace;
  const char* key = kColorSchemeKey;
  if (!msg || !dbus_message_append_args(msg.get(), DBUS_TYPE_STRING, &ns, DBUS_TYPE_STRING, &key,
                                        DBUS_TYPE_INVALID)) {
    return std::nullopt;
  }
  MessagePtr reply = callBlocking(conn, std::move(msg), kReadTimeoutMs);
  DBusMessageIter it;
  if (!reply || !dbus_message_iter_init(reply.get(), &it)) return std::nullopt;
  absl::StatusOr<std::optional<bool>> scheme = decodeColorScheme(&it);
  return scheme.ok() ? *scheme : std::nullopt;
}

}  // namespace mirkle::platform::dbus

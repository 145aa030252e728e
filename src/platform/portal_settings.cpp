#include "platform/portal_settings.h"

#include "absl/status/status.h"
#include "platform/dbus_bus.h"

namespace mirkle::platform::dbus {
namespace {

// Asked at start-up, where a portal that is slow to come up must not hold up the window.
constexpr int kReadTimeoutMs = 500;

// The value inside any number of variants.
DBusMessageIter unwrap(DBusMessageIter* value) {
  DBusMessageIter it = *value;
  while (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
    DBusMessageIter inner;
    dbus_message_iter_recurse(&it, &inner);
    it = inner;
  }
  return it;
}

// The reply of Read(ns, key) positioned at its value; none when no portal answers.
MessagePtr readSetting(DBusConnection* conn, const char* ns, const char* key) {
  MessagePtr msg(dbus_message_new_method_call(kSettingsPortalName, kSettingsPortalPath,
                                              kSettingsInterface, "Read"));
  if (!msg || !dbus_message_append_args(msg.get(), DBUS_TYPE_STRING, &ns, DBUS_TYPE_STRING, &key,
                                        DBUS_TYPE_INVALID)) {
    return nullptr;
  }
  return callBlocking(conn, std::move(msg), kReadTimeoutMs);
}

template <typename T>
std::optional<T> readDecoded(DBusConnection* conn, const char* ns, const char* key,
                             std::optional<T> (*decode)(DBusMessageIter*)) {
  MessagePtr reply = readSetting(conn, ns, key);
  DBusMessageIter it;
  if (!reply || !dbus_message_iter_init(reply.get(), &it)) return std::nullopt;
  return decode(&it);
}

}  // namespace

absl::StatusOr<std::optional<bool>> decodeColorScheme(DBusMessageIter* value) {
  DBusMessageIter it = unwrap(value);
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
  MessagePtr reply = readSetting(conn, kAppearanceNamespace, kColorSchemeKey);
  DBusMessageIter it;
  if (!reply || !dbus_message_iter_init(reply.get(), &it)) return std::nullopt;
  absl::StatusOr<std::optional<bool>> scheme = decodeColorScheme(&it);
  return scheme.ok() ? *scheme : std::nullopt;
}

std::optional<double> decodeTextScaling(DBusMessageIter* value) {
  DBusMessageIter it = unwrap(value);
  if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_DOUBLE) return std::nullopt;
  double v = 0;
  dbus_message_iter_get_basic(&it, &v);
  return v;
}

std::optional<std::string> decodeButtonLayout(DBusMessageIter* value) {
  DBusMessageIter it = unwrap(value);
  if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING) return std::nullopt;
  const char* v = nullptr;
  dbus_message_iter_get_basic(&it, &v);
  return std::string(v);
}

std::optional<double> readTextScaling(DBusConnection* conn) {
  return readDecoded(conn, kInterfaceNamespace, kTextScalingKey, &decodeTextScaling);
}

std::optional<std::string> readButtonLayout(DBusConnection* conn) {
  return readDecoded(conn, kWindowManagerNamespace, kButtonLayoutKey, &decodeButtonLayout);
}

}  // namespace mirkle::platform::dbus

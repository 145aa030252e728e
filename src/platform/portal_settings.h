#pragma once

// The desktop's colour-scheme preference as the settings portal
// (org.freedesktop.portal.Settings) publishes it. Internal to src/platform.

#include <optional>

#include <dbus/dbus.h>

#include "absl/status/statusor.h"

namespace mirkle::platform::dbus {

inline constexpr char kSettingsPortalName[] = "org.freedesktop.portal.Desktop";
inline constexpr char kSettingsPortalPath[] = "/org/freedesktop/portal/desktop";
inline constexpr char kSettingsInterface[] = "org.freedesktop.portal.Settings";
inline constexpr char kAppearanceNamespace[] = "org.freedesktop.appearance";
inline constexpr char kColorSchemeKey[] = "color-scheme";

// A colour-scheme value at `value`: a variant holding a number, nested once more by older
// portals. True for dark, false for light, nothing for "no preference" or a value this program
// does not know; an error when it is not a number.
absl::StatusOr<std::optional<bool>> decodeColorScheme(DBusMessageIter* value);

// Asks the portal on `conn` for the colour scheme. Nothing when no portal answers within half a
// second, its answer is malformed or it states no preference.
std::optional<bool> readColorScheme(DBusConnection* conn);

}  // namespace mirkle::platform::dbus

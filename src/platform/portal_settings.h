#pragma once

// The desktop's preferences the settings portal (org.freedesktop.portal.Settings) publishes:
// the colour scheme, the text scaling and the window buttons' layout. Internal to src/platform.

#include <optional>
#include <string>

#include <dbus/dbus.h>

#include "absl/status/statusor.h"

namespace mirkle::platform::dbus {

inline constexpr char kSettingsPortalName[] = "org.freedesktop.portal.Desktop";
inline constexpr char kSettingsPortalPath[] = "/org/freedesktop/portal/desktop";
inline constexpr char kSettingsInterface[] = "org.freedesktop.portal.Settings";
inline constexpr char kAppearanceNamespace[] = "org.freedesktop.appearance";
inline constexpr char kColorSchemeKey[] = "color-scheme";
inline constexpr char kInterfaceNamespace[] = "org.gnome.desktop.interface";
inline constexpr char kTextScalingKey[] = "text-scaling-factor";
inline constexpr char kWindowManagerNamespace[] = "org.gnome.desktop.wm.preferences";
inline constexpr char kButtonLayoutKey[] = "button-layout";

// A colour-scheme value at `value`: a variant holding a number, nested once more by older
// portals. True for dark, false for light, nothing for "no preference" or a value this program
// does not know; an error when it is not a number.
absl::StatusOr<std::optional<bool>> decodeColorScheme(DBusMessageIter* value);

// Asks the portal on `conn` for the colour scheme. Nothing when no portal answers within half a
// second, its answer is malformed or it states no preference.
std::optional<bool> readColorScheme(DBusConnection* conn);

// A text scaling factor (a double) or a button layout (a string) at `value`, nested in variants
// as the portal sends them; nothing when the value is of another type.
std::optional<double> decodeTextScaling(DBusMessageIter* value);
std::optional<std::string> decodeButtonLayout(DBusMessageIter* value);

// Asks the portal on `conn` for them, as readColorScheme does.
std::optional<double> readTextScaling(DBusConnection* conn);
std::optional<std::string> readButtonLayout(DBusConnection* conn);

}  // namespace mirkle::platform::dbus

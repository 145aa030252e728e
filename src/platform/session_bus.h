#pragma once

#include <optional>

namespace mirkle::platform {

// Whether a notification service is registered on the user's session bus. False when there
// is no session bus at all (a bare X server, CI).
bool notificationsSupported();

// The desktop's colour-scheme preference from the settings portal: true for dark, false for
// light, nothing when no portal answers or it states no preference.
std::optional<bool> systemPrefersDark();

}  // namespace mirkle::platform

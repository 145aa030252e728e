#include "platform/session_bus.h"

#include "platform/dbus_bus.h"
#include "platform/portal_settings.h"

namespace mirkle::platform {

bool notificationsSupported() {
  // Asked at start-up, where a bus that is slow to answer must not hold up the window.
  constexpr int kTimeoutMs = 500;
  return dbus::nameHasOwner(dbus::sharedSessionBus().get(), "org.freedesktop.Notifications",
                            kTimeoutMs);
}

std::optional<bool> systemPrefersDark() {
  return dbus::readColorScheme(dbus::sharedSessionBus().get());
}

}  // namespace mirkle::platform

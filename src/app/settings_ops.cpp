/*
 * Puts each settings change in memory and writes the whole settings copy through save, with theme
 * and language also passed to their hooks where set.
 */
#include "app/settings_ops.h"

#include "platform/log.h"

namespace mirkle {

void save(app& a) {
  if (a.settingsPath.empty()) return;
  if (absl::Status st = saveSettings(a.settingsPath, a.settings); !st.ok()) {
    logf("save settings: {}", st);
  }
}

void setTheme(app& a, const std::string& value) {
  a.settings.Theme = value;
  if (a.applyTheme) a.applyTheme(value);
  save(a);
}

void setLanguage(app& a, const std::string& value) {
  a.settings.Language = value;
  save(a);
  if (a.applyLocale) a.applyLocale(value);
}

void setStartPage(app& a, const std::string& value) {
  // Anything but "settings" is stored as "home", so no unknown page reaches the file from here.
  a.settings.StartPage = value == "settings" ? "settings" : "home";
  save(a);
}

void setNotifications(app& a, bool on) {
  a.settings.Notifications = on;
  save(a);
}

}  // namespace mirkle

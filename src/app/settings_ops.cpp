#include "app/settings_ops.h"

#include "platform/log.h"

namespace mirkle {

void save(App& a) {
  if (a.settingsPath.empty()) return;
  if (absl::Status st = saveSettings(a.settingsPath, a.settings); !st.ok()) {
    logf("save settings: {}", st);
  }
}

void setTheme(App& a, const std::string& value) {
  a.settings.Theme = value;
  a.host->applyTheme(value);
  save(a);
}

void setLanguage(App& a, const std::string& value) {
  a.settings.Language = value;
  save(a);
  a.host->applyLocale(value);
}

void setStartPage(App& a, const std::string& value) {
  a.settings.StartPage = value == "settings" ? "settings" : "home";
  save(a);
}

void setNotifications(App& a, bool on) {
  a.settings.Notifications = on;
  save(a);
}

void setCloseAction(App& a, const std::string& value) {
  a.settings.CloseAction = value == "quit" ? "quit" : "background";
  save(a);
}

void setInterfaceSize(App& a, int percent) {
  const int size = platform::interfaceSizeOrDefault(percent);
  // The default is not written: the file keeps no key for a choice never made.
  a.settings.InterfaceSize = size == platform::kInterfaceSizeDefault ? 0 : size;
  applyDesktopScale(a);
  save(a);
}

void stepInterfaceSize(App& a, int direction) {
  setInterfaceSize(a, platform::steppedInterfaceSize(a.settings.InterfaceSize, direction));
}

void setSystemTitleBar(App& a, bool on) {
  a.settings.SystemTitleBar = on;
  a.host->applySystemTitleBar(on);
  save(a);
}

float interfaceScaleOf(const App& a) {
  return platform::interfaceScale(platform::desktopScale(a.appearance.scaleHints),
                                  a.settings.InterfaceSize);
}

void applyDesktopScale(App& a) { a.host->applyInterfaceScale(interfaceScaleOf(a)); }

}  // namespace mirkle

#pragma once

#include <string>

namespace mirkle {

inline constexpr char kAppName[] = "mirkle";
// The project version of this build (the packages and the updater use the same).
extern const char kAppVersion[];
// The desktop's name of mirkle, which names its icon in the icon theme too.
extern const char kAppId[];

struct AppInfo {
  std::string name;
  std::string version;
  std::string runtimeVersion;
  std::string frameworkVersion;
  std::string platform;
};

AppInfo currentAppInfo();

// The game locale of the interface language shown now: "en" → "enUS", "ja" → "jaJP",
// anything else → "zhCN". Any thread.
std::string hsLocale();

}  // namespace mirkle

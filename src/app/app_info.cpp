#include "app/app_info.h"

#include "locales/catalog.h"
#include "platform/system_info.h"

namespace mirkle {

const char kAppVersion[] = MIRKLE_VERSION;
const char kAppId[] = MIRKLE_APP_ID;

AppInfo currentAppInfo() {
  return {kAppName, kAppVersion, platform::runtimeVersion(), platform::frameworkVersion(),
          platform::platformName()};
}

std::string hsLocale() {
  std::string lang = locales::currentLanguage();
  if (lang == "en") return "enUS";
  if (lang == "ja") return "jaJP";
  return "zhCN";
}

}  // namespace mirkle

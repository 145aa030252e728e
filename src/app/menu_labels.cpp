#include "app/menu_labels.h"

#include "locales/catalog.h"

namespace mirkle {
namespace {

// The words of GNOME's and KDE's window menus.
constexpr MenuLabels kEnglish{"Menu",     "Show mirkle", "About mirkle", "Check for Updates…",
                              "Minimize", "Maximize",    "Quit mirkle"};
constexpr MenuLabels kChinese{"菜单",   "显示 mirkle", "关于 mirkle", "检查更新…",
                              "最小化", "最大化",      "退出 mirkle"};
constexpr MenuLabels kJapanese{"メニュー", "mirkleを表示", "mirkleについて", "アップデートを確認…",
                               "最小化",   "最大化",       "mirkleを終了"};

}  // namespace

const MenuLabels& currentMenuLabels() {
  const std::string lang = locales::currentLanguage();
  if (lang == "en") return kEnglish;
  if (lang == "ja") return kJapanese;
  return kChinese;
}

std::string menuLabelsText() {
  std::string all;
  for (const MenuLabels* l : {&kEnglish, &kChinese, &kJapanese}) {
    for (const char* s :
         {l->menu, l->show, l->about, l->checkUpdates, l->minimize, l->maximize, l->quit}) {
      all += s;
    }
  }
  return all;
}

}  // namespace mirkle

#include "pages/app_menu.h"

#include <string>

#include "app/update_ops.h"
#include "locales/catalog.h"
#include "pages/shell_metrics.h"

namespace mirkle {
namespace {

// The menu's items are the desktop's standard commands, named in the interface language as
// the system names them; they are not part of the message catalogue.
struct MenuLabels {
  const char* about;
  const char* checkUpdates;
  const char* hide;
  const char* minimize;
  const char* zoom;
  const char* quit;
};

constexpr MenuLabels kEnglish{"About mirkle", "Check for Updates…", "Hide mirkle", "Minimize",
                              "Zoom",         "Quit mirkle"};
constexpr MenuLabels kChinese{"关于 mirkle", "检查更新…", "隐藏 mirkle",
                              "最小化",      "缩放",      "退出 mirkle"};
constexpr MenuLabels kJapanese{"mirkleについて", "アップデートを確認…", "mirkleを隠す",
                               "しまう",         "拡大/縮小",           "mirkleを終了"};

const MenuLabels& labels() {
  std::string lang = locales::currentLanguage();
  if (lang == "en") return kEnglish;
  if (lang == "ja") return kJapanese;
  return kChinese;
}

}  // namespace

std::string appMenuText() {
  std::string all;
  for (const MenuLabels* l : {&kEnglish, &kChinese, &kJapanese}) {
    for (const char* s : {l->about, l->checkUpdates, l->hide, l->minimize, l->zoom, l->quit}) {
      all += s;
    }
  }
  return all;
}

void appMenu(app& a, ImVec2 origin, float width) {
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && !ImGui::IsAnyItemHovered() &&
      ImGui::IsMouseHoveringRect(origin, {origin.x + width, origin.y + kTitleBandHeight}, false)) {
    ImGui::OpenPopup("##appMenu");
  }
  if (!ImGui::BeginPopup("##appMenu")) return;
  const MenuLabels& l = labels();
  if (ImGui::MenuItem(l.about)) a.router.push("/settings");
  if (ImGui::MenuItem(l.checkUpdates)) startUpdateCheck(a, true);
  ImGui::Separator();
  if (ImGui::MenuItem(l.hide, "Ctrl+H") && a.hideWindow) a.hideWindow();
  if (ImGui::MenuItem(l.minimize, "Ctrl+M") && a.minimizeWindow) a.minimizeWindow();
  if (ImGui::MenuItem(l.zoom) && a.zoomWindow) a.zoomWindow();
  ImGui::Separator();
  if (ImGui::MenuItem(l.quit, "Ctrl+Q") && a.quit) a.quit();
  ImGui::EndPopup();
}

}  // namespace mirkle

#include "pages/app_menu.h"

#include <string>
#include <utility>

#include <imgui_internal.h>

#include "app/menu_labels.h"
#include "app/update_ops.h"
#include "pages/shell_metrics.h"
#include "ui/icons.h"
#include "ui/item_registry.h"
#include "ui/widgets.h"

namespace mirkle {

void appMenu(App& a, ImVec2 origin, float width, float menuX) {
  constexpr char kPopup[] = "##appMenu";
  // Towards the band's right end, where desktop programs keep their menu.
  const ImVec2 buttonMin{origin.x + menuX, origin.y + kToggleTop};
  ImGui::SetCursorScreenPos(buttonMin);
  const bool button =
      ui::iconButton("##menuButton", ui::Icon::Menu, {kToggleSize, kToggleSize}, 16, 6);
  ui::noteItem("menuButton", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  ui::tooltipBelow(currentMenuLabels().menu);
  // F10 or the menu key; not over a dialog, whose keys are its own.
  const bool key =
      std::exchange(a.shell.appMenuRequested, false) && ImGui::GetTopMostPopupModal() == nullptr;
  if (button || key) {
    // Under the button, its right edges aligned, as a menu drops from its button.
    ImGui::SetNextWindowPos({buttonMin.x + kToggleSize, buttonMin.y + kToggleSize + 4},
                            ImGuiCond_Always, {1, 0});
    ImGui::OpenPopup(kPopup);
  } else if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && !ImGui::IsAnyItemHovered() &&
             ImGui::IsMouseHoveringRect(origin, {origin.x + width, origin.y + kTitleBandHeight},
                                        false)) {
    ImGui::OpenPopup(kPopup);
  }
  if (!ImGui::BeginPopup(kPopup)) return;
  const MenuLabels& l = currentMenuLabels();
  // Each item registered for automation under its label.
  const auto item = [](const char* label, const char* shortcut = nullptr) {
    const bool chosen = ImGui::MenuItem(label, shortcut);
    ui::noteItem(std::string("menu:") + label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    return chosen;
  };
  if (item(l.about)) a.router.push("/settings");
  if (item(l.checkUpdates)) startAppUpdateCheck(a, true);
  ImGui::Separator();
  if (item(l.minimize, "Ctrl+M")) a.host->minimizeWindow();
  // Ticked while the window is maximised, as KDE's window menu shows it.
  const bool maximized = a.host->windowMaximized();
  if (ImGui::MenuItem(l.maximize, nullptr, maximized)) a.host->zoomWindow();
  ui::noteItem(std::string("menu:") + l.maximize, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  ImGui::Separator();
  if (item(l.quit, "Ctrl+Q")) a.host->quit();
  ImGui::EndPopup();
}

}  // namespace mirkle

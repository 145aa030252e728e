#include "pages/shell.h"

#include <vector>

#include <imgui.h>

#include "app/stats_ops.h"
#include "app/tavern_theme.h"
#include "locales/catalog_gen.h"
#include "pages/app_menu.h"
#include "pages/file_chooser.h"
#include "pages/hero_history.h"
#include "pages/routes.h"
#include "pages/shell_metrics.h"
#include "pages/update_dialog.h"
#include "pages/window_buttons.h"
#include "platform/geometry.h"
#include "ui/animation.h"
#include "ui/fonts.h"
#include "ui/hit_area.h"
#include "ui/icons.h"
#include "ui/item_registry.h"
#include "ui/layout.h"
#include "ui/widgets.h"

namespace mirkle {
namespace {

constexpr float kNavTop = kTitleBandHeight;
constexpr float kNavRowHeight = 32;
constexpr float kNavInset = 10;
constexpr float kNavIconSize = 16;

void sidebar(App& a, ImVec2 origin, float width, float height) {
  if (width <= 0) return;
  const ui::Theme& th = ui::currentTheme();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(origin, {origin.x + width, origin.y + height}, th.Surface);

  // The entries keep the open width and slide under the clip while the width animates.
  ImGui::PushClipRect(origin, {origin.x + width, origin.y + height}, true);
  ui::FontScope font(ui::FontRole::Body);
  float y = origin.y + kNavTop;
  for (const Route& r : routeTable()) {
    ImVec2 min{origin.x + kNavInset, y};
    ImVec2 max{origin.x + kSidebarWidth - kNavInset, y + kNavRowHeight};
    ImGui::SetCursorScreenPos(min);
    ImGui::PushID(r.path.data(), r.path.data() + r.path.size());
    const ui::Hit hit = ui::hitArea("##nav", {max.x - min.x, kNavRowHeight}, {"nav:", r.path});
    ImGui::PopID();
    const bool selected = a.router.current() == r.path;
    if (selected) {
      dl->AddRectFilled(min, max, th.Selection, 6);
    } else if (hit.hovered) {
      dl->AddRectFilled(min, max, th.SurfaceHover, 6);
    }
    ui::drawIcon(dl, r.icon, {min.x + 10, min.y + (kNavRowHeight - kNavIconSize) / 2}, kNavIconSize,
                 selected ? th.Accent : th.TextMuted);
    std::string label = r.label();
    dl->AddText(
        {min.x + 10 + kNavIconSize + 10, min.y + (kNavRowHeight - ImGui::GetTextLineHeight()) / 2},
        th.Text, label.c_str());
    if (hit.clicked && !selected) a.router.push(std::string(r.path));
    y += kNavRowHeight + 2;
  }
  ImGui::PopClipRect();
}

void sidebarToggle(App& a, const TitleBandPlaces& places, ImVec2 origin) {
  ImGui::SetCursorScreenPos({origin.x + places.toggleX, origin.y + kToggleTop});
  if (ui::iconButton("##sidebarToggle", ui::Icon::SidebarToggle, {kToggleSize, kToggleSize}, 16,
                     6)) {
    a.shell.sidebarCollapsed = !a.shell.sidebarCollapsed;
  }
  ui::noteItem("sidebarToggle", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  ui::tooltipBelow(a.shell.sidebarCollapsed ? msg::ShowSidebar() : msg::HideSidebar());
}

void page(App& a) {
  const Route& route = routeFor(a.router.current());
  if (route.draw) route.draw(a);
  a.router.setCurrentTitle(route.label());
}

void content(App& a, ImVec2 origin, float width, float height, float titlePad, float titleRight) {
  const ui::Theme& th = ui::currentTheme();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 max{origin.x + width, origin.y + height};
  dl->AddRectFilled(origin, max, th.Background);

  {
    ui::FontScope font(ui::FontRole::PageTitle);
    std::string title = pageTitle(a.router.current());
    float textY = origin.y + (kTitleBandHeight - ImGui::GetTextLineHeight()) / 2;
    // Clear of the menu button and the buttons at the right.
    ImGui::PushClipRect({origin.x + titlePad, origin.y}, {titleRight, origin.y + kTitleBandHeight},
                        true);
    dl->AddText({origin.x + titlePad, textY}, th.Text, title.c_str());
    ImGui::PopClipRect();
  }
  dl->AddLine({origin.x, origin.y + kTitleBandHeight}, {max.x, origin.y + kTitleBandHeight},
              th.Border);

  ImGui::SetCursorScreenPos({origin.x, origin.y + kTitleBandHeight + 1});
  ImGui::PushStyleColor(ImGuiCol_ChildBg, 0);
  ImGui::BeginChild("##page", {width, height - kTitleBandHeight - 1}, false,
                    ImGuiWindowFlags_NoBackground);
  page(a);
  ImGui::EndChild();
  ImGui::PopStyleColor();
}

// Empty parts of the sidebar's top band and of the title row drag the window; its buttons, the
// sidebar toggle and the menu button stay clickable.
void setDragAreas(App& a, const TitleBandPlaces& places, ImVec2 size) {
  std::vector<platform::Rect> drag = {{0, 0, size.x, kTitleBandHeight}};
  std::vector<platform::Rect> controls = {{places.toggleX, kToggleTop, kToggleSize, kToggleSize},
                                          {places.menuX, kToggleTop, kToggleSize, kToggleSize}};
  for (const auto& [button, x] : places.buttons) {
    controls.push_back({x, places.buttonsTop, kWindowButtonSize, kWindowButtonSize});
  }
  a.host->setDragAreas(std::move(drag), std::move(controls));
}

}  // namespace

void view(App& a) {
  rollStatsAtMidnight(a, a.host->now());
  ui::Theme theme = tavernTheme(ui::baseTheme(a.appearance.dark()));
  ui::setCurrentTheme(theme);
  ui::applyThemeToStyle(theme);
  ui::FontScope font(ui::FontRole::Body);

  ImVec2 origin = ImGui::GetWindowPos();
  ImVec2 size = ImGui::GetWindowSize();
  const TitleBandPlaces places = titleBandPlaces(
      platform::parseButtonLayout(a.appearance.buttonLayout), a.settings.SystemTitleBar, size.x);
  float sidebarW =
      ui::animateTo(ImGui::GetID("##sidebarW"), a.shell.sidebarCollapsed ? 0 : kSidebarWidth,
                    kShellAnimationSeconds);
  a.shell.sidebarWidth = sidebarW;
  float titlePad = ui::animateTo(
      ImGui::GetID("##titlePad"),
      a.shell.sidebarCollapsed ? places.titlePadCollapsed : kTitlePadOpen, kShellAnimationSeconds);

  sidebar(a, origin, sidebarW, size.y);
  float dividerX = origin.x + sidebarW;
  if (sidebarW > 0) {
    ImGui::GetWindowDrawList()->AddLine({dividerX, origin.y}, {dividerX, origin.y + size.y},
                                        ui::currentTheme().Border);
  }
  float contentX = sidebarW > 0 ? dividerX + 1 : origin.x;
  // The menu button sits inside the buttons at the right: the title stops before it.
  content(a, {contentX, origin.y}, origin.x + size.x - contentX, size.y, titlePad,
          origin.x + places.menuX - kTitleBandGap);

  sidebarToggle(a, places, origin);
  windowButtons(a, places, origin);
  appMenu(a, origin, size.x, places.menuX);
  heroHistoryModal(a);
  updateDialog(a);
  fileChooserDialog(a);

  setDragAreas(a, places, size);
}

}  // namespace mirkle

#include "pages/window_buttons.h"

#include "ui/hit_area.h"
#include "ui/theme.h"

namespace mirkle {
namespace {

using platform::WindowButton;

const char* nameOf(WindowButton b) {
  switch (b) {
    case WindowButton::Minimize:
      return "minimize";
    case WindowButton::Maximize:
      return "maximize";
    case WindowButton::Close:
      return "close";
  }
  return "";
}

// The symbolic icons: a bar, a square (two when maximised, to restore) and a cross, in lines
// one and a half points wide.
void drawIcon(ImDrawList* dl, WindowButton b, ImVec2 c, bool maximized, ui::Color color) {
  constexpr float kStroke = 1.5f;
  const float r = kWindowButtonIcon / 2;
  switch (b) {
    case WindowButton::Minimize:
      dl->AddLine({c.x - r, c.y + r - 1}, {c.x + r, c.y + r - 1}, color, kStroke);
      break;
    case WindowButton::Maximize:
      if (maximized) {
        dl->AddRect({c.x - r, c.y - r + 3}, {c.x + r - 3, c.y + r}, color, 1, 0, kStroke);
        dl->AddLine({c.x - r + 3, c.y - r + 3}, {c.x - r + 3, c.y - r}, color, kStroke);
        dl->AddLine({c.x - r + 3, c.y - r}, {c.x + r, c.y - r}, color, kStroke);
        dl->AddLine({c.x + r, c.y - r}, {c.x + r, c.y + r - 3}, color, kStroke);
        dl->AddLine({c.x + r, c.y + r - 3}, {c.x + r - 3, c.y + r - 3}, color, kStroke);
      } else {
        dl->AddRect({c.x - r, c.y - r}, {c.x + r, c.y + r}, color, 1, 0, kStroke);
      }
      break;
    case WindowButton::Close:
      dl->AddLine({c.x - r, c.y - r}, {c.x + r, c.y + r}, color, kStroke);
      dl->AddLine({c.x - r, c.y + r}, {c.x + r, c.y - r}, color, kStroke);
      break;
  }
}

}  // namespace

void windowButtons(App& a, const TitleBandPlaces& places, ImVec2 origin) {
  const ui::Theme& th = ui::currentTheme();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool maximized = a.host->windowMaximized();
  for (const auto& [button, x] : places.buttons) {
    const ImVec2 cell{origin.x + x, origin.y + places.buttonsTop};
    ImGui::SetCursorScreenPos(cell);
    ImGui::PushID(static_cast<int>(button));
    const ui::Hit hit = ui::hitArea("##windowButton", {kWindowButtonSize, kWindowButtonSize},
                                    {"windowButton:", nameOf(button)});
    ImGui::PopID();
    const ImVec2 c{cell.x + kWindowButtonSize / 2, cell.y + kWindowButtonSize / 2};
    // The cell always shows faintly, as Adwaita's and Breeze's do, and fills on hover.
    const ui::Color fill = ImGui::IsItemActive() ? th.SurfacePressed
                           : hit.hovered         ? th.SurfaceHover
                                                 : th.Surface;
    dl->AddCircleFilled(c, kWindowButtonSize / 2, fill, 24);
    drawIcon(dl, button, c, maximized, th.Text);
    if (!hit.clicked) continue;
    if (button == WindowButton::Close) a.host->closeWindow();
    if (button == WindowButton::Minimize) a.host->minimizeWindow();
    if (button == WindowButton::Maximize) a.host->zoomWindow();
  }
}

}  // namespace mirkle

/*
 * Draws three round buttons into the current ImGui window and runs the matching app callback on a
 * click. The loop index ties the parts together: it picks the cell, the ImGui id, the colours, the
 * mark and the callback, so reordering one means reordering them all.
 */
#include "pages/window_buttons.h"

#include <array>

#include "pages/shell_metrics.h"
#include "ui/theme.h"

namespace mirkle {
namespace {

// The familiar traffic-light colours and the darker marks shown on hover.
struct ButtonLook {
  ui::Color fill;
  ui::Color mark;
};
constexpr std::array<ButtonLook, 3> kLooks = {{
    {ui::rgb(0xff5f57), ui::rgb(0x4d0000)},
    {ui::rgb(0xfebc2e), ui::rgb(0x995700)},
    {ui::rgb(0x28c840), ui::rgb(0x006500)},
}};
constexpr float kRadius = 6;

}  // namespace

void windowButtons(app& a, ImVec2 origin) {
  const float h = windowButtonHeight();
  const ImVec2 bandMin{origin.x + kWindowButtonsX, origin.y + windowButtonsY()};
  const ImVec2 bandMax{origin.x + windowButtonsBand(), bandMin.y + h};
  // The band is tested as one rectangle instead of cell by cell, so the three marks appear
  // together.
  const bool bandHovered = ImGui::IsMouseHoveringRect(bandMin, bandMax, false);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (int i = 0; i < 3; ++i) {
    ImVec2 cell{bandMin.x + static_cast<float>(i) * (h + kWindowButtonGap), bandMin.y};
    ImGui::SetCursorScreenPos(cell);
    // The buttons share one label; the pushed index keeps their ids distinct.
    ImGui::PushID(i);
    bool clicked = ImGui::InvisibleButton("##windowButton", {h, h});
    ImGui::PopID();
    ImVec2 c{cell.x + h / 2, cell.y + h / 2};
    const ButtonLook& look = kLooks[static_cast<size_t>(i)];
    dl->AddCircleFilled(c, kRadius, look.fill, 20);
    if (bandHovered) {
      const float r = 2.8f;
      if (i == 0) {
        dl->AddLine({c.x - r, c.y - r}, {c.x + r, c.y + r}, look.mark, 1.3f);
        dl->AddLine({c.x - r, c.y + r}, {c.x + r, c.y - r}, look.mark, 1.3f);
      } else {
        // Half the bar is 2.8 + 0.5 = 3.3, well inside the radius of 6. The last button adds the
        // upright, which makes a plus.
        dl->AddLine({c.x - r - 0.5f, c.y}, {c.x + r + 0.5f, c.y}, look.mark, 1.4f);
        if (i == 2) dl->AddLine({c.x, c.y - r - 0.5f}, {c.x, c.y + r + 0.5f}, look.mark, 1.4f);
      }
    }
    if (!clicked) continue;
    if (i == 0 && a.hideWindow) a.hideWindow();
    if (i == 1 && a.minimizeWindow) a.minimizeWindow();
    if (i == 2 && a.zoomWindow) a.zoomWindow();
  }
}

}  // namespace mirkle

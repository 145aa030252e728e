#include "pages/window_buttons.h"

#include <array>
#include <string_view>

#include "pages/shell_metrics.h"
#include "ui/hit_area.h"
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
constexpr std::array<std::string_view, 3> kNames = {"close", "minimize", "zoom"};

}  // namespace

void windowButtons(App& a, ImVec2 origin) {
  const float h = windowButtonHeight();
  const ImVec2 bandMin{origin.x + kWindowButtonsX, origin.y + windowButtonsY()};
  const ImVec2 bandMax{origin.x + windowButtonsBand(), bandMin.y + h};
  const bool bandHovered = ImGui::IsMouseHoveringRect(bandMin, bandMax, false);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (int i = 0; i < 3; ++i) {
    ImVec2 cell{bandMin.x + static_cast<float>(i) * (h + kWindowButtonGap), bandMin.y};
    ImGui::SetCursorScreenPos(cell);
    ImGui::PushID(i);
    const bool clicked =
        ui::hitArea("##windowButton", {h, h}, {"windowButton:", kNames[static_cast<size_t>(i)]})
            .clicked;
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
        dl->AddLine({c.x - r - 0.5f, c.y}, {c.x + r + 0.5f, c.y}, look.mark, 1.4f);
        if (i == 2) dl->AddLine({c.x, c.y - r - 0.5f}, {c.x, c.y + r + 0.5f}, look.mark, 1.4f);
      }
    }
    if (!clicked) continue;
    if (i == 0) a.host->closeWindow();
    if (i == 1) a.host->minimizeWindow();
    if (i == 2) a.host->zoomWindow();
  }
}

}  // namespace mirkle

#include <algorithm>

#include "ui/draw_util.h"
#include "ui/widgets.h"

namespace mirkle::ui {
namespace {

constexpr float kGap = 6;  // between the item's bottom edge and the tooltip
constexpr float kPadX = 8;
constexpr float kPadY = 4;

}  // namespace

void tooltipBelow(std::string_view text) {
  if (!ImGui::IsItemHovered()) return;
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  // Centred under the item: pivot at the tooltip's top centre. A position set this way keeps
  // ImGui from placing the tooltip at the mouse.
  ImGui::SetNextWindowPos(ImVec2((min.x + max.x) / 2, max.y + kGap), ImGuiCond_Always,
                          ImVec2(0.5f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kPadX, kPadY));
  ImGui::BeginTooltip();
  const char* begin = text.empty() ? "" : text.data();
  ImGui::TextUnformatted(begin, begin + text.size());
  ImGui::EndTooltip();
  ImGui::PopStyleVar();
}

void beginTooltipPanel(ImVec2 min, ImVec2 max, const TooltipPanel& look) {
  // Centred under the item, but kept inside the window near its edges.
  constexpr float kMargin = 8;
  const float display = ImGui::GetIO().DisplaySize.x;
  const float x = std::clamp((min.x + max.x - look.width) / 2, kMargin,
                             std::max(kMargin, display - look.width - kMargin));
  ImGui::SetNextWindowPos(ImVec2(x, max.y + look.gap), ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImVec2(look.width, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(look.padding, look.padding));
  ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, 0);
  ImGui::BeginTooltip();
  detail::beginFloatingPanel();
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + look.width - 2 * look.padding);
}

void endTooltipPanel(const TooltipPanel& look) {
  ImGui::PopTextWrapPos();
  const Theme& theme = currentTheme();
  detail::endFloatingPanel({.radius = look.radius,
                            .background = theme.Background,
                            .border = theme.Border,
                            .shadow = rgb(0x000000, 89),
                            .shadowOffset = {0, 8},
                            .shadowBlur = 24});
  ImGui::EndTooltip();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
}

}  // namespace mirkle::ui

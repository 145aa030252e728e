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

}  // namespace mirkle::ui

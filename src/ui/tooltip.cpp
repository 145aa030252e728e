#include <algorithm>
#include <cmath>
#include <string>

#include <imgui_internal.h>

#include "ui/animation.h"
#include "ui/draw_util.h"
#include "ui/item_registry.h"
#include "ui/placement.h"
#include "ui/widgets.h"

namespace mirkle::ui {
namespace {

constexpr float kGap = 6;  // between the item's bottom edge and the tooltip
constexpr float kPadX = 8;
constexpr float kPadY = 4;

// The tooltip panel of this frame or the last, and the height its content took: a tooltip shows
// one thing at a time, so one entry serves. A panel not drawn on the frame before is measured
// anew (the language or the data may have changed its height meanwhile).
struct MeasuredPanel {
  std::string key;
  int frame = -1;
  float height = 0;
  bool measured = false;
  bool unseen = false;  // laid out but not shown this frame
};
MeasuredPanel gPanel;

}  // namespace

void tooltipBelow(std::string_view text) {
  if (!ImGui::IsItemHovered()) return;
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  const char* begin = text.empty() ? "" : text.data();
  const char* end = begin + text.size();
  // Its size is known before it is drawn, so it goes where it fits at once: under the item,
  // else above it or beside it, inside the window. A position set this way keeps ImGui from
  // placing the tooltip at the mouse.
  const ImVec2 textSize = ImGui::CalcTextSize(begin, end);
  const ImVec2 size{std::ceil(textSize.x) + 2 * kPadX, std::ceil(textSize.y) + 2 * kPadY};
  const ImVec2 pos = placePanel(min, max, size, ImGui::GetIO().DisplaySize, {.gap = kGap});
  ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kPadX, kPadY));
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(begin, end);
  if (itemRegistryEnabled()) {
    const ImVec2 at = ImGui::GetWindowPos();
    noteItem(std::string("tooltip:").append(text), at, {at.x + size.x, at.y + size.y});
  }
  ImGui::EndTooltip();
  ImGui::PopStyleVar();
}

void beginTooltipPanel(std::string_view key, ImVec2 min, ImVec2 max, const TooltipPanel& look) {
  MeasuredPanel& last = gPanel;
  const int frame = ImGui::GetFrameCount();
  if (last.key != key || last.frame < frame - 1) last = {.key = std::string(key)};
  last.frame = frame;
  // Until its height is known the panel could land over the element or past the window's edge:
  // it is laid out unseen, and the next frame shows it where it fits.
  last.unseen = !last.measured;
  if (last.unseen) keepAnimating();
  const ImVec2 pos = placePanel(min, max, {look.width, last.height}, ImGui::GetIO().DisplaySize,
                                {.gap = look.gap});
  ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImVec2(look.width, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(look.padding, look.padding));
  ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, last.unseen ? 0.0f : ImGui::GetStyle().Alpha);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, 0);
  ImGui::BeginTooltip();
  detail::beginFloatingPanel();
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + look.width - 2 * look.padding);
}

void endTooltipPanel(const TooltipPanel& look) {
  ImGui::PopTextWrapPos();
  const Theme& theme = currentTheme();
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const float height = w->DC.CursorMaxPos.y + look.padding - w->Pos.y;
  MeasuredPanel& last = gPanel;
  if (!last.measured || std::abs(height - last.height) > 0.5f) {
    last.height = height;
    last.measured = true;
    keepAnimating();  // placed again at its measured height
  }
  if (itemRegistryEnabled() && !last.unseen) {
    noteItem("tooltip:" + last.key, w->Pos, {w->Pos.x + look.width, w->Pos.y + height});
  }
  detail::endFloatingPanel({.radius = look.radius,
                            .background = theme.Background,
                            .border = theme.Border,
                            .shadow = rgb(0x000000, 89),
                            .shadowOffset = {0, 8},
                            .shadowBlur = 24});
  ImGui::EndTooltip();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
}

}  // namespace mirkle::ui

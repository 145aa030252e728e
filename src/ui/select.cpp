// The drop-down select and the search field, in the kit's colours.

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>
// After imgui.h, which defines what it uses.
#include <imgui_stdlib.h>

#include "absl/strings/str_cat.h"
#include "ui/draw_util.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/item_registry.h"
#include "ui/layout.h"
#include "ui/widgets.h"

namespace mirkle::ui {
namespace {

using detail::styled;

constexpr float kPadX = 10;
constexpr float kPadY = 5;
constexpr float kChevronGap = 6;
constexpr float kChevron = 10;
constexpr float kRadius = 6;

// Pushes three style variables and four colours; popFieldStyle pops exactly these counts, so the
// two must change together.
void pushFieldStyle(const Theme& theme) {
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(kPadX, kPadY));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, kRadius);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, theme.Surface);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, theme.SurfaceHover);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, theme.SurfacePressed);
  ImGui::PushStyleColor(ImGuiCol_Border, theme.Border);
}

void popFieldStyle() {
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(3);
}

}  // namespace

// Room for the widest label, padding on both sides, the chevron with its gap and 2 spare: a widest
// label of 80.4 gives 118.4, rounded up to 119. An empty list still gets the fixed parts.
float selectWidth(const std::vector<std::string>& labels) {
  FontScope font(FontRole::Body);
  float widest = 0;
  for (const std::string& label : labels) widest = std::max(widest, textWidth(label));
  return std::ceil(widest + 2 * kPadX + kChevronGap + kChevron + 2);
}

namespace {

constexpr float kDot = 6;
constexpr float kDotGap = 6;
constexpr float kPanelMargin = 4;  // between the trigger and the list's panel

// The list's panel: a margin above, the theme's radius + 2, background and border, and a
// shadow 6 down with blur 20.
void styleSelectPanel() {
  // Must run while the list's popup is the current window. The top margin equals the spacer
  // submitted as the list's first item, so the panel starts below that gap.
  const Theme& theme = currentTheme();
  detail::endFloatingPanel({.radius = theme.cornerRadius + 2,
                            .background = theme.Background,
                            .border = theme.Border,
                            .shadow = rgb(0x000000, 46),
                            .shadowOffset = {0, 6},
                            .shadowBlur = 20,
                            .marginTop = kPanelMargin});
}

// The select of both kinds; `colors` is empty for a plain one, else one colour per label,
// drawn as a dot before it in the trigger and in the list.
bool selectWithDots(const char* id, const std::vector<std::string>& labels,
                    const std::vector<Color>& colors, int* selected, float width) {
  const Theme& theme = currentTheme();
  FontScope font(FontRole::Body);
  const bool dots = !colors.empty();
  // An index out of range shows the first label but leaves `*selected` as it is. Picking the first
  // entry then still counts as a change, because the click is compared with `*selected` and not
  // with `shown`. The pointer itself must not be null.
  const int shown = *selected >= 0 && *selected < static_cast<int>(labels.size()) ? *selected : 0;
  const std::string preview = labels.empty() ? std::string() : labels[static_cast<size_t>(shown)];
  // Shared by the trigger and the list so that both look alike. The colours are indexed by label,
  // so a dotted select needs at least as many colours as labels.
  auto dotAndLabel = [&](ImDrawList* dl, size_t i, ImVec2 pos) {
    const float lineH = ImGui::GetTextLineHeight();
    float x = pos.x;
    if (dots) {
      dl->AddCircleFilled({x + kDot / 2, pos.y + lineH / 2}, kDot / 2, styled(colors[i]));
      x += kDot + kDotGap;
    }
    dl->AddText({x, pos.y}, styled(theme.Text), labels[i].c_str());
  };
  bool changed = false;
  pushFieldStyle(theme);
  ImGui::PushStyleColor(ImGuiCol_Button, theme.Surface);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme.SurfaceHover);
  ImGui::PushStyleColor(ImGuiCol_Header, theme.Surface);
  ImGui::PushStyleColor(ImGuiCol_HeaderHovered, theme.Accent);
  ImGui::PushStyleColor(ImGuiCol_HeaderActive, theme.AccentPressed);
  // The list draws its own panel (styleSelectPanel): ImGui's background and border are off.
  ImGui::PushStyleColor(ImGuiCol_PopupBg, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 0);
  ImGui::SetNextItemWidth(width);
  // The trigger of a dotted select draws its own preview, into the window that holds it,
  // so it stays while the list is open.
  ImDrawList* triggerDl = ImGui::GetWindowDrawList();
  const ImVec2 triggerPos = ImGui::GetCursorScreenPos();
  const bool open = ImGui::BeginCombo(id, dots ? "" : preview.c_str(), ImGuiComboFlags_HeightLarge);
  if (dots && !labels.empty()) {
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    // The arrow button is a square as wide as the frame is high, so a long label is cut before it
    // reaches the arrow.
    const float clipRight = triggerPos.x + width - ImGui::GetFrameHeight();
    triggerDl->PushClipRect(triggerPos, {clipRight, triggerPos.y + ImGui::GetFrameHeight()}, true);
    dotAndLabel(triggerDl, static_cast<size_t>(shown),
                {triggerPos.x + pad.x, triggerPos.y + pad.y});
    triggerDl->PopClipRect();
  }
  if (itemRegistryEnabled()) {
    noteItem(absl::StrCat("select:", id), ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  }
  if (open) {
    // The split has to come before the first list item, so that all rows land above the panel
    // painted at the end.
    detail::beginFloatingPanel();
    ImGui::Dummy({0, kPanelMargin});
    for (size_t i = 0; i < labels.size(); ++i) {
      const bool current = static_cast<int>(i) == shown;
      ImGui::PushID(static_cast<int>(i));
      const ImVec2 pos = ImGui::GetCursorScreenPos();
      // Dotted rows use a hidden label and paint their own text; the pushed index keeps their IDs
      // distinct, and also those of plain rows with equal labels.
      const char* label = dots ? "##item" : labels[i].c_str();
      const float itemW = dots ? ImGui::GetContentRegionAvail().x : 0;
      // Choosing the entry that is already selected closes the list without reporting a change.
      if (ImGui::Selectable(label, current, 0, {itemW, dots ? ImGui::GetTextLineHeight() : 0}) &&
          static_cast<int>(i) != *selected) {
        *selected = static_cast<int>(i);
        changed = true;
      }
      // Painted after the Selectable so that the dot and text lie over its hover colour, at the
      // position saved before the cursor moved on.
      if (dots) dotAndLabel(ImGui::GetWindowDrawList(), i, pos);
      if (itemRegistryEnabled()) {
        noteItem(absl::StrCat("option:", id, ":", i), ImGui::GetItemRectMin(),
                 ImGui::GetItemRectMax());
      }
      // Opening the list puts the keyboard focus on the shown entry and brings it into view.
      if (current) ImGui::SetItemDefaultFocus();
      ImGui::PopID();
    }
    // Comes after the last row, when the content height is known, and before EndCombo, which
    // leaves the popup's window.
    styleSelectPanel();
    ImGui::EndCombo();
  }
  // Undoes the one variable and six colours pushed here before popFieldStyle removes its own; the
  // stacks unwind in reverse order.
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(6);
  popFieldStyle();
  return changed;
}

}  // namespace

bool select(const char* id, const std::vector<std::string>& labels, int* selected, float width) {
  return selectWithDots(id, labels, {}, selected, width);
}

// Adds the dot and its gap, 12 in all, to the plain width.
float colorSelectWidth(const std::vector<std::string>& labels) {
  return selectWidth(labels) + kDot + kDotGap;
}

bool colorSelect(const char* id, const std::vector<std::string>& labels,
                 const std::vector<Color>& colors, int* selected, float width) {
  return selectWithDots(id, labels, colors, selected, width);
}

namespace {

bool textField(const char* id, const char* hint, std::string* text, float width,
               ImGuiInputTextFlags flags) {
  const Theme& theme = currentTheme();
  FontScope font(FontRole::Body);
  pushFieldStyle(theme);
  ImGui::SetNextItemWidth(width);
  const bool changed = ImGui::InputTextWithHint(id, hint, text, flags);
  if (itemRegistryEnabled()) {
    noteItem(absl::StrCat("field:", id), ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  }
  popFieldStyle();
  return changed;
}

}  // namespace

bool searchField(const char* id, const char* hint, std::string* text, float width) {
  return textField(id, hint, text, width, ImGuiInputTextFlags_None);
}

bool enterField(const char* id, const char* hint, std::string* text, float width) {
  return textField(id, hint, text, width, ImGuiInputTextFlags_EnterReturnsTrue);
}

}  // namespace mirkle::ui

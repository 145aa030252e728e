/*
 * Measures and draws a row of joined buttons of which one can be selected, all inside one rounded
 * track. The drawing function lays out the widths first, because the track must be painted before
 * the segments that sit on it, then handles input and painting segment by segment. The measuring
 * function repeats the same size formula so that callers can reserve room beforehand; a change to
 * padding, font or rounding must be made in both.
 */
#include <cmath>

#include "ui/draw_util.h"
#include "ui/fonts.h"
#include "ui/widgets.h"

#include "absl/strings/str_cat.h"
#include "ui/item_registry.h"

namespace mirkle::ui {
namespace {

using detail::styled;
using detail::withAlpha;

constexpr float kTrackPad = 2;      // between the track's edge and the segments
constexpr float kSegmentPadX = 12;  // around each label
constexpr float kSegmentPadY = 4;
constexpr float kTrackRadius = 7;
constexpr float kSegmentRadius = 5;
constexpr float kSelectedTint = 0.14f;  // share of Accent in the selected segment's fill

}  // namespace

ImVec2 segmentedControlSize(const std::vector<std::string>& labels) {
  FontScope font(FontRole::Body);
  float total = 2 * kTrackPad;
  for (const std::string& label : labels) {
    // Each label is rounded up on its own, not the sum: a text 40.3 wide plus 24 of padding takes
    // 65. Segments therefore start on whole offsets from the first one.
    total += std::ceil(ImGui::CalcTextSize(label.data(), label.data() + label.size()).x +
                       2 * kSegmentPadX);
  }
  return {total, std::ceil(ImGui::GetFontSize() + 2 * kSegmentPadY) + 2 * kTrackPad};
}

// Returns true only in the frame where a click changes the selection; clicking the selected
// segment again reports nothing. With a null `selected` no segment is highlighted and the result
// is false.
bool segmentedControl(const char* id, const std::vector<std::string>& labels, int* selected) {
  const Theme& theme = currentTheme();
  FontScope font(FontRole::Body);
  ImGui::PushID(id);
  ImGui::BeginGroup();

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float segmentHeight = std::ceil(ImGui::GetFontSize() + 2 * kSegmentPadY);
  std::vector<float> widths;
  widths.reserve(labels.size());
  float total = 2 * kTrackPad;
  for (const std::string& label : labels) {
    const float w = std::ceil(ImGui::CalcTextSize(label.data(), label.data() + label.size()).x +
                              2 * kSegmentPadX);
    widths.push_back(w);
    total += w;
  }
  const ImVec2 trackMax(origin.x + total, origin.y + segmentHeight + 2 * kTrackPad);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(origin, trackMax, styled(theme.SurfaceHover), kTrackRadius);
  dl->AddRect(origin, trackMax, styled(theme.Border), kTrackRadius, 0, 1.0f);

  bool changed = false;
  float x = origin.x + kTrackPad;
  for (size_t i = 0; i < labels.size(); ++i) {
    const int index = static_cast<int>(i);
    ImGui::SetCursorScreenPos(ImVec2(x, origin.y + kTrackPad));
    // Every button has the same label, so the index is what keeps their ImGui IDs apart.
    ImGui::PushID(index);
    const bool clicked = ImGui::InvisibleButton("##segment", ImVec2(widths[i], segmentHeight));
    ImGui::PopID();
    const bool hovered = ImGui::IsItemHovered();
    const bool held = ImGui::IsItemActive();
    if (clicked && selected != nullptr && *selected != index) {
      *selected = index;
      changed = true;
    }
    // Read after the click is applied, so a clicked segment is already drawn as selected in this
    // frame.
    const bool isSelected = selected != nullptr && *selected == index;
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    if (itemRegistryEnabled()) noteItem(absl::StrCat("segment:", id, ":", index), min, max);
    if (isSelected) {
      dl->AddRectFilled(min, max, styled(mix(theme.Surface, theme.Accent, kSelectedTint)),
                        kSegmentRadius);
      dl->AddRect(min, max, styled(withAlpha(theme.Accent, alpha8(0.55))), kSegmentRadius, 0, 1.0f);
    } else if (hovered || held) {
      dl->AddRectFilled(min, max, styled(held ? theme.SurfacePressed : theme.Surface),
                        kSegmentRadius);
    }
    const std::string& label = labels[i];
    const ImVec2 textPos(min.x + kSegmentPadX, min.y + kSegmentPadY);
    dl->AddText(textPos, styled(isSelected ? theme.Text : theme.TextMuted), label.data(),
                label.data() + label.size());
    // Positions are advanced by hand, which leaves no item spacing between segments.
    x += widths[i];
  }

  // The buttons stop short of the track's edge by its padding; extending to the corner before the
  // group closes makes the item cover the whole track.
  detail::extendContentTo(trackMax);
  ImGui::EndGroup();
  ImGui::PopID();
  return changed;
}

}  // namespace mirkle::ui

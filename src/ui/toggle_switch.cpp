#include "ui/animation.h"
#include "ui/draw_util.h"
#include "ui/widgets.h"

namespace mirkle::ui {
namespace {

using detail::styled;

constexpr float kWidth = kToggleSwitchWidth;
constexpr float kHeight = kToggleSwitchHeight;
constexpr float kKnobInset = 2;
constexpr float kSlideSeconds = 0.15f;
constexpr float kHoverTint = 0.15f;

}  // namespace

bool toggleSwitch(const char* id, bool* value) {
  const Theme& theme = currentTheme();
  ImGui::PushID(id);
  const bool clicked = ImGui::InvisibleButton("##switch", ImVec2(kWidth, kHeight));
  const bool hovered = ImGui::IsItemHovered();
  // Flipped before `on` is read, so the slide heads for the new state in the frame of the click. A
  // null `value` draws as off, yet a click is still returned.
  if (clicked && value != nullptr) *value = !*value;
  const bool on = value != nullptr && *value;
  // 0 = off, 1 = on; the knob and the colours slide together.
  const float t = animateTo(ImGui::GetItemID(), on ? 1.0f : 0.0f, kSlideSeconds);
  ImGui::PopID();

  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  Color offTrack = theme.Border, onTrack = theme.Accent;
  if (hovered) {
    offTrack = mix(theme.Border, theme.TextMuted, kHoverTint);
    onTrack = theme.AccentHover;
  }
  const float radius = kHeight / 2;
  dl->AddRectFilled(min, max, styled(mix(offTrack, onTrack, t)), radius);
  const float knobRadius = radius - kKnobInset;
  // The knob's centre stays one radius from either end: a switch starting at x = 100 moves it from
  // 110 to 126, and t = 0.5 puts it at 118.
  const float left = min.x + radius, right = max.x - radius;
  const ImVec2 centre(left + (right - left) * t, min.y + radius);
  dl->AddCircleFilled(centre, knobRadius, styled(mix(theme.TextMuted, theme.AccentText, t)));
  return clicked;
}

}  // namespace mirkle::ui

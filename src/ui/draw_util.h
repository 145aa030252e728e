#pragma once

// Drawing helpers shared by the kit's widgets; not part of the kit's interface.

#include <algorithm>
#include <cstdint>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/theme.h"

namespace mirkle::ui::detail {

// A theme colour as drawn now: ImGui's style alpha applies, so widgets fade with
// BeginDisabled like ImGui's own.
inline Color styled(Color c) { return ImGui::GetColorU32(c); }

inline Color withAlpha(Color c, uint8_t alpha) {
  return (c & ~IM_COL32_A_MASK) | (static_cast<Color>(alpha) << IM_COL32_A_SHIFT);
}

inline uint8_t alphaOf(Color c) { return static_cast<uint8_t>(c >> IM_COL32_A_SHIFT); }

// Linear blend of two colours, channel by channel (alpha too); t = 0 gives a.
inline Color mix(Color a, Color b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  Color out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float ca = static_cast<float>((a >> shift) & 0xFF);
    const float cb = static_cast<float>((b >> shift) & 0xFF);
    out |= static_cast<Color>(ca + (cb - ca) * t + 0.5f) << shift;
  }
  return out;
}

// Makes the enclosing group's bounding box reach at least `p`, as an item ending there would.
inline void extendContentTo(ImVec2 p) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  w->DC.CursorMaxPos.x = std::max(w->DC.CursorMaxPos.x, p.x);
  w->DC.CursorMaxPos.y = std::max(w->DC.CursorMaxPos.y, p.y);
}

// A soft drop shadow under a rounded rectangle: layers grow by `blur` in steps while their
// alphas add up to half the colour's alpha at the edge, fading linearly to nothing, which is
// close to a blurred edge at a fraction of the cost. Draw it before the rectangle itself.
void drawShadow(ImDrawList* dl, ImVec2 min, ImVec2 max, float radius, Color color, ImVec2 offset,
                float blur);

}  // namespace mirkle::ui::detail

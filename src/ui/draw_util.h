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

// Makes the enclosing group's bounding box reach at least `p`, as an item ending there would.
inline void extendContentTo(ImVec2 p) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  w->DC.CursorMaxPos.x = std::max(w->DC.CursorMaxPos.x, p.x);
  w->DC.CursorMaxPos.y = std::max(w->DC.CursorMaxPos.y, p.y);
}

// The look of a floating window (a tooltip, a select's list) that the kit draws itself, so
// that it can have a shadow and a margin above: a rounded panel behind the window's content.
struct FloatingPanel {
  float radius = 8;
  Color background = 0, border = 0, shadow = 0;
  ImVec2 shadowOffset{0, 0};
  float shadowBlur = 0;
  float marginTop = 0;  // empty space between the window's top and the panel
};

// Call right after the window began: ImGui's own background and border are off (push
// transparent PopupBg and a 0 PopupBorderSize around the window), the content goes on top.
void beginFloatingPanel();
// Call before the window ends: draws the panel under what the window drew, down to the
// content's end (or the window's, when the content scrolls).
void endFloatingPanel(const FloatingPanel& look);

}  // namespace mirkle::ui::detail

#pragma once

#include <imgui.h>

#include "ui/animation.h"

namespace mirkle::ui {

// Moves an element that keeps its identity (`id`) from where it was drawn in the previous
// frame to the place the layout gives it now, with a spring, so that items of a list glide to
// their new slots after the list changed. `place` is in coordinates that scrolling does not
// change (relative to the scrolled content). Returns where to draw the element this frame.
// With `animate` false the element jumps (a window being resized); an element that was not
// drawn in the previous frame appears at its place.
ImVec2 glide(ImGuiID id, ImVec2 place, bool animate, SpringMotion motion);

// Forgets every remembered place (tests, and a context that is torn down).
void resetGlides();

}  // namespace mirkle::ui

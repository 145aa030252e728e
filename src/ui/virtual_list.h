#pragma once

#include <functional>

#include <imgui.h>

#include "ui/layout.h"

namespace mirkle::ui {

// A scrolling list that fills the rest of the region and draws only the rows that meet its
// visible part. Rows may differ in height (a section header among card rows), which ImGui's
// list clipper does not allow; the list sums the heights instead, a few hundred additions a
// frame. `rowHeight(i)` includes the space below row i; `drawRow(i, origin, top)` draws row i
// whose top is `top` below `origin`, the scrolled content's top-left corner on screen (so
// `top` does not change while scrolling). The scroll position belongs to `id` and survives
// frames in which the list is not drawn.
void virtualList(const char* id, size_t count, Insets padding,
                 const std::function<float(size_t)>& rowHeight,
                 const std::function<void(size_t, ImVec2, float)>& drawRow);

}  // namespace mirkle::ui

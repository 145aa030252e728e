/*
 * Walks every row in one pass per call, adding up heights in y and calling drawRow only where a
 * row meets the scrolled window.
 */
#include "ui/virtual_list.h"

namespace mirkle::ui {

void virtualList(const char* id, size_t count, Insets padding,
                 const std::function<float(size_t)>& rowHeight,
                 const std::function<void(size_t, ImVec2, float)>& drawRow) {
  ImGui::BeginChild(id, {0, 0}, false, ImGuiWindowFlags_NoBackground);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float visibleTop = ImGui::GetScrollY();
  const float visibleBottom = visibleTop + ImGui::GetWindowHeight();
  float y = padding.top;
  for (size_t i = 0; i < count; ++i) {
    const float h = rowHeight(i);
    // Both comparisons are inclusive: with the view at 100 to 400, a row at 60 with height 40 just
    // touches it and is drawn.
    if (y + h >= visibleTop && y <= visibleBottom) drawRow(i, origin, y);
    y += h;
  }
  // The content's full height, so the scroll bar knows the list's length.
  ImGui::SetCursorScreenPos({origin.x, origin.y + y + padding.bottom});
  ImGui::Dummy({1, 0});
  ImGui::EndChild();
}

}  // namespace mirkle::ui

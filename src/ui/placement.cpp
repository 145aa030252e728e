#include "ui/placement.h"

#include <algorithm>

namespace mirkle::ui {

ImVec2 placePanel(ImVec2 anchorMin, ImVec2 anchorMax, ImVec2 size, ImVec2 display,
                  const PanelPlacement& how) {
  const float m = how.margin;
  // Along one axis: centred on the element, kept between the margins.
  const auto centred = [m](float lo, float hi, float extent, float room) {
    return std::max(m, std::min((lo + hi - extent) / 2, room - extent - m));
  };
  const float belowY = anchorMax.y + how.gap;
  const float aboveY = anchorMin.y - how.gap - size.y;
  const float rightX = anchorMax.x + how.gap;
  const float leftX = anchorMin.x - how.gap - size.x;
  if (belowY + size.y <= display.y - m) {
    return {centred(anchorMin.x, anchorMax.x, size.x, display.x), belowY};
  }
  if (aboveY >= m) return {centred(anchorMin.x, anchorMax.x, size.x, display.x), aboveY};
  const float y = centred(anchorMin.y, anchorMax.y, size.y, display.y);
  if (rightX + size.x <= display.x - m) return {rightX, y};
  if (leftX >= m) return {leftX, y};
  // Nowhere clear of the element: below it, pushed inside the window.
  return {centred(anchorMin.x, anchorMax.x, size.x, display.x),
          std::max(m, std::min(belowY, display.y - size.y - m))};
}

}  // namespace mirkle::ui

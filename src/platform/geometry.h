#pragma once

namespace mirkle::platform {

// A rectangle in window points.
struct Rect {
  float x, y, w, h;
  bool contains(float px, float py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

}  // namespace mirkle::platform

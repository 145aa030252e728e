#include "ui/placement.h"

#include <gtest/gtest.h>

namespace mirkle::ui {
namespace {

bool inside(ImVec2 pos, ImVec2 size, ImVec2 display, float margin) {
  return pos.x >= margin && pos.y >= margin && pos.x + size.x <= display.x - margin &&
         pos.y + size.y <= display.y - margin;
}

bool overlaps(ImVec2 pos, ImVec2 size, ImVec2 min, ImVec2 max) {
  return pos.x < max.x && pos.x + size.x > min.x && pos.y < max.y && pos.y + size.y > min.y;
}

// A card cell 120 × 190 in a window of 1000 × 618, its detail 272 wide: below where it fits,
// else above, else at a side, never over the cell and never past an edge.
TEST(PlacePanel, BelowElseAboveElseBesideAlwaysInside) {
  const ImVec2 display{1000, 618};
  struct Case {
    const char* what;
    ImVec2 min;
    ImVec2 size;
    ImVec2 want;
  };
  const Case cases[] = {
      {"room below", {400, 80}, {272, 200}, {324, 276}},
      {"lower row: above", {400, 400}, {272, 200}, {324, 194}},
      {"near the left edge: centred, then pushed in", {10, 80}, {272, 200}, {8, 276}},
      {"near the right edge", {870, 80}, {272, 200}, {720, 276}},
      {"tall detail, no room above or below: to the right", {400, 200}, {272, 500}, {526, 45}},
      {"tall detail at the right edge: to the left", {860, 200}, {272, 500}, {582, 45}},
  };
  for (const Case& c : cases) {
    const ImVec2 max{c.min.x + 120, c.min.y + 190};
    const ImVec2 got = placePanel(c.min, max, c.size, display);
    EXPECT_FLOAT_EQ(got.x, c.want.x) << c.what;
    EXPECT_FLOAT_EQ(got.y, c.want.y) << c.what;
    EXPECT_TRUE(inside(got, c.size, display, 8)) << c.what;
    EXPECT_FALSE(overlaps(got, c.size, c.min, max)) << c.what;
  }
}

// With no side clear of the element the panel still stays inside the window, and one larger than
// the window keeps its top-left corner in view.
TEST(PlacePanel, NoRoomAnywhereStaysInTheWindow) {
  const ImVec2 display{640, 400};
  const ImVec2 size{272, 300};
  const ImVec2 got = placePanel({100, 100}, {540, 300}, size, display);
  EXPECT_TRUE(inside(got, size, display, 8));
  const ImVec2 huge = placePanel({100, 100}, {200, 200}, {900, 700}, display);
  EXPECT_FLOAT_EQ(huge.x, 8);
  EXPECT_FLOAT_EQ(huge.y, 8);
}

}  // namespace
}  // namespace mirkle::ui

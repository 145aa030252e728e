/*
 * Lays out real ImGui items inside Column and Row scopes and compares their screen rectangles with
 * sums worked out from the options. Rectangles are captured during the frame and checked after it.
 * Each scope sits in its own block because closing it submits the whole container as an item,
 * which the next lastItem call then measures.
 */
#include "ui/layout.h"

#include <cmath>

#include "imgui_harness.h"

namespace mirkle::ui {
namespace {

class Layout : public testing::ImGuiHarness {};

struct Rect {
  ImVec2 min, max;
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
};

// Reads ImGui's most recent item, so it must be called before another item is submitted.
Rect lastItem() { return {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()}; }

TEST_F(Layout, ColumnNarrowsCentresPadsAndSpacesItsChildren) {
  ImVec2 start;
  float avail = 0, availAfter = 0;
  Rect a, b, box;
  frame([&] {
    start = ImGui::GetCursorScreenPos();
    avail = ImGui::GetContentRegionAvail().x;
    {
      Column column(ColumnOptions{
          .maxWidth = 200, .align = Align::Center, .padding = Insets::symmetric(10, 6), .gap = 4});
      ImGui::Button("a", ImVec2(-FLT_MIN, 0));  // ImGui's "fill the width" sees the column
      a = lastItem();
      ImGui::Button("b");
      b = lastItem();
    }
    box = lastItem();
    availAfter = ImGui::GetContentRegionAvail().x;
  });
  // The maximum width limits the content, and padding comes on top: 200 + 2 · 10 = 220.
  EXPECT_FLOAT_EQ(box.width(), 220);
  // The centring offset is rounded down to whole pixels: 785 available would give 282.5, so 282.
  EXPECT_FLOAT_EQ(box.min.x, start.x + std::floor((avail - 220) / 2));
  EXPECT_FLOAT_EQ(box.min.y, start.y);
  EXPECT_FLOAT_EQ(a.min.x, box.min.x + 10);
  EXPECT_FLOAT_EQ(a.min.y, box.min.y + 6);
  EXPECT_FLOAT_EQ(a.width(), 200);
  EXPECT_FLOAT_EQ(b.min.y - a.max.y, 4);
  EXPECT_FLOAT_EQ(box.max.y, b.max.y + 6);
  EXPECT_FLOAT_EQ(availAfter, avail) << "the region is restored after the scope";
}

TEST_F(Layout, ColumnFillsNarrowSpaceAndWrapsTextInside) {
  ImVec2 start;
  float avail = 0;
  Rect textRect, box;
  frame([&] {
    start = ImGui::GetCursorScreenPos();
    avail = ImGui::GetContentRegionAvail().x;
    {
      // A maximum far beyond the display leaves the available width as the limit, with the padding
      // taken from inside it.
      Column column(ColumnOptions{.maxWidth = 10000, .padding = Insets::all(20)});
      wrappedText(
          "A long description that cannot fit on one line of a column this narrow, so it "
          "wraps at the column's right edge instead of the window's. It goes on for a while "
          "to be sure that it needs several lines even in a wide test window.",
          rgb(0x000000));
      textRect = lastItem();
    }
    box = lastItem();
  });
  EXPECT_FLOAT_EQ(box.min.x, start.x);
  EXPECT_FLOAT_EQ(box.width(), avail);
  // Lines break between words, so the text may end short of the padded edge but not past it.
  EXPECT_LE(textRect.max.x, box.max.x - 20);
  EXPECT_GT(textRect.height(), 2 * ImGui::GetFontSize());
  EXPECT_FLOAT_EQ(box.max.y, textRect.max.y + 20);
}

TEST_F(Layout, RowCentresItemsVerticallyAndAlignsToTheRight) {
  ImVec2 start;
  float avail = 0;
  Rect first, second, right, row;
  frame([&] {
    start = ImGui::GetCursorScreenPos();
    avail = ImGui::GetContentRegionAvail().x;
    {
      // Each item's top is half of what its height leaves of the row's 30: (30 - 10) / 2 = 10, (30
      // - 20) / 2 = 5 and (30 - 12) / 2 = 9. The heights are passed before the items are drawn, so
      // they must match the dummies.
      Row r(30);
      r.next(10);
      ImGui::Dummy(ImVec2(40, 10));
      first = lastItem();
      r.next(20, 8);
      ImGui::Dummy(ImVec2(30, 20));
      second = lastItem();
      r.nextRight(ImVec2(50, 12));
      ImGui::Dummy(ImVec2(50, 12));
      right = lastItem();
    }
    row = lastItem();
  });
  EXPECT_FLOAT_EQ(first.min.x, start.x);
  EXPECT_FLOAT_EQ(first.min.y, start.y + 10);
  EXPECT_FLOAT_EQ(second.min.x, first.max.x + 8);
  EXPECT_FLOAT_EQ(second.min.y, start.y + 5);
  EXPECT_FLOAT_EQ(right.max.x, start.x + avail);
  EXPECT_FLOAT_EQ(right.min.y, start.y + 9);
  // The row as an item takes the full width and its given height, however little its children
  // fill.
  EXPECT_FLOAT_EQ(row.min.x, start.x);
  EXPECT_FLOAT_EQ(row.min.y, start.y);
  EXPECT_FLOAT_EQ(row.width(), avail);
  EXPECT_FLOAT_EQ(row.height(), 30);
}

}  // namespace
}  // namespace mirkle::ui

// The kit's charts and tables: the monotone curve's rules, a chart's selection, the sort table's
// ownership of its order, and the wrapping flow's height.

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "imgui_harness.h"
#include "ui/chart.h"
#include "ui/flow.h"
#include "ui/monotone_curve.h"
#include "ui/sort_table.h"

namespace mirkle::ui {
namespace {

using testing::ImGuiHarness;

TEST(MonotoneSlopes, FollowsSteffensRules) {
  // Two points: the straight line.
  const std::vector<ImVec2> two = {{0, 0}, {2, 1}};
  EXPECT_EQ(monotoneSlopes(two), (std::vector<float>{0.5f, 0.5f}));
  // A peak and a flat step: the slope is 0 where the secants change sign or one is 0.
  const std::vector<ImVec2> peak = {{0, 0}, {1, 2}, {2, 0}, {3, 0}};
  const std::vector<float> m = monotoneSlopes(peak);
  EXPECT_FLOAT_EQ(m[1], 0);
  EXPECT_FLOAT_EQ(m[2], 0);
  EXPECT_FLOAT_EQ(m[0], 3.0f);  // (3 × 2 − 0) / 2
  EXPECT_FLOAT_EQ(m[3], 0);
  // Rising throughout, uneven steps: 2·min(|s0|, |s1|, |p|/2), p weighted by the other step.
  const std::vector<ImVec2> rise = {{0, 0}, {1, 1}, {3, 5}};
  // s0 = 1, s1 = 2, p = (2·1 + 1·2) / 3 = 4/3: min(1, 2, 2/3) · 2 = 4/3.
  EXPECT_FLOAT_EQ(monotoneSlopes(rise)[1], 4.0f / 3.0f);
}

// Three places of a trend, every shape they take: no sample of the curve leaves the range of
// its segment's two places, so the chart never shows a place that was not played.
TEST(MonotonePolyline, ThreePointsNeverLeaveTheirPlaces) {
  for (float a = 1; a <= 8; a += 0.5f) {
    for (float b = 1; b <= 8; b += 0.5f) {
      for (float c = 1; c <= 8; c += 0.5f) {
        const std::vector<ImVec2> points = {{0, a}, {0.5f, b}, {1, c}};
        const std::vector<ImVec2> line = monotonePolyline(points, 16);
        for (size_t k = 0; k < line.size(); ++k) {
          const size_t seg = std::min<size_t>(k / 16, 1);
          const float lo = std::min(points[seg].y, points[seg + 1].y);
          const float hi = std::max(points[seg].y, points[seg + 1].y);
          ASSERT_TRUE(line[k].y >= lo && line[k].y <= hi) << a << " " << b << " " << c << " " << k;
        }
      }
    }
  }
}

TEST(MonotonePolyline, PassesThroughThePointsWithoutOvershooting) {
  const std::vector<ImVec2> points = {{0, 3}, {1, 1}, {2, 1.2f}, {3, 7}, {4, 6.9f}, {5, 2}};
  const int per = 10;
  const std::vector<ImVec2> line = monotonePolyline(points, per);
  ASSERT_EQ(line.size(), (points.size() - 1) * per + 1);
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    EXPECT_FLOAT_EQ(line[i * per].y, points[i].y);
    const float lo = std::min(points[i].y, points[i + 1].y) - 1e-4f;
    const float hi = std::max(points[i].y, points[i + 1].y) + 1e-4f;
    for (int k = 0; k <= per; ++k) {
      const ImVec2 p = line[i * per + static_cast<size_t>(k)];
      EXPECT_GE(p.y, lo) << "segment " << i << " sample " << k;
      EXPECT_LE(p.y, hi) << "segment " << i << " sample " << k;
    }
  }
  EXPECT_TRUE(monotonePolyline({}).empty());
}

using ChartTest = ImGuiHarness;

TEST_F(ChartTest, ThePointerSelectsTheNearestPoint) {
  const std::vector<ImVec2> points = {{0, 0.2f}, {0.5f, 0.8f}, {1, 0.5f}};
  int selected = -1;
  std::optional<ChartPoint> shown;
  auto draw = [&] { shown = lineChart("c", points, {}, {}, {.height = 200}, &selected); };
  frame(draw);
  EXPECT_FALSE(shown.has_value());
  // The host window spans the display; the plot ends at its right edge.
  mouseAt({790, 100});
  frame(draw);
  frame(draw);
  EXPECT_EQ(selected, 2);
  ASSERT_TRUE(shown.has_value());
  mouseAt({400, 100});
  frame(draw);
  EXPECT_EQ(selected, 1);
  // Leaving the chart takes the selection and its tooltip's anchor with it.
  mouseAt({400, 500});
  frame(draw);
  EXPECT_EQ(selected, -1);
  EXPECT_FALSE(shown.has_value());
  // A selection past the points (after a new, shorter series) shows nothing.
  selected = 5;
  frame(draw);
  EXPECT_FALSE(shown.has_value());
}

using SortTableTest = ImGuiHarness;

TEST_F(SortTableTest, TheCallerOwnsTheOrderAndHeadersEditIt) {
  const std::vector<TableColumn> columns = {
      {.title = "Name"},
      {.title = "Count", .width = 80, .alignEnd = true, .preferDescending = true}};
  TableSort sort{1, true};
  bool changed = false;
  auto draw = [&] {
    SortTable table("t", columns, &sort, {0, 200});
    changed = changed || table.sortChanged();
    if (table.visible()) {
      table.row(20);
      table.cell(0);
      table.text("a", 0xffffffff, 20);
    }
  };
  // Drawing shows our order; ImGui's own default is never reported as a change.
  for (int i = 0; i < 3; ++i) frame(draw);
  EXPECT_FALSE(changed);
  EXPECT_EQ(sort, (TableSort{1, true}));
  // A click on the first header asks for it, in its preferred direction.
  const float headerY = ImGui::GetStyle().WindowPadding.y + 6;
  changed = false;
  click({40, headerY}, [&] {
    draw();
    return false;
  });
  EXPECT_TRUE(changed);
  EXPECT_EQ(sort, (TableSort{0, false}));
  // The caller may settle it otherwise; the headers follow without reporting a change.
  sort = {1, false};
  changed = false;
  for (int i = 0; i < 3; ++i) frame(draw);
  EXPECT_FALSE(changed);
  EXPECT_EQ(sort, (TableSort{1, false}));
}

TEST(FlowHeight, WrapsAtTheWidth) {
  const std::vector<float> widths = {40, 40, 40};
  EXPECT_FLOAT_EQ(flowHeight(widths, 20, 200, 6, 6), 20);  // one line
  EXPECT_FLOAT_EQ(flowHeight(widths, 20, 90, 6, 6), 46);   // 40 + 6 + 40, then 40
  EXPECT_FLOAT_EQ(flowHeight(widths, 20, 30, 6, 6), 72);   // each wider than the line
  EXPECT_FLOAT_EQ(flowHeight({}, 20, 90, 6, 6), 0);
}

}  // namespace
}  // namespace mirkle::ui

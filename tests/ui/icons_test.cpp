/*
 * Draws each icon of the built-in table at two sizes and inspects the vertices this adds to the
 * host window's draw list, then hands parseIconDrawings small tables to see which drawings it
 * refuses. Loading has to succeed before any shape is looked up or drawn, so the first test stops
 * at once if it does not.
 */
#include "ui/icons.h"

#include <array>
#include <string>

#include <gmock/gmock.h>

#include "imgui_harness.h"

namespace mirkle::ui {
namespace {

using ::testing::HasSubstr;

class Icons : public testing::ImGuiHarness {};

TEST_F(Icons, EveryIconLoadsAndDrawsInsideItsSquare) {
  ASSERT_TRUE(loadIcons().ok());
  for (int i = 0; i < static_cast<int>(Icon::kCount); ++i) {
    const auto icon = static_cast<Icon>(i);
    SCOPED_TRACE(std::string(iconDrawings()[static_cast<size_t>(i)].name));
    ASSERT_NE(iconShape(icon), nullptr);
    for (const float size : {16.0f, 48.0f}) {
      const ImVec2 at(100, 200);
      // The vertex counts around the call bracket this icon's own vertices, so anything else in
      // the host window's list is left out.
      int before = 0, after = 0;
      frame([&] {
        before = drawList()->VtxBuffer.Size;
        drawIcon(drawList(), icon, at, size, rgb(0x336699));
        after = drawList()->VtxBuffer.Size;
      });
      ASSERT_GT(after, before);
      // Strokes reach at most one stroke half-width (size / 24) past the drawing, plus the
      // anti-aliasing fringe.
      const float margin = size / 24 + 1.0f;
      // At size 48 the margin is 48 / 24 + 1 = 3, so x may run from 97 to 151.
      for (int v = before; v < after; ++v) {
        const ImDrawVert& vert = drawList()->VtxBuffer[v];
        EXPECT_GE(vert.pos.x, at.x - margin);
        EXPECT_GE(vert.pos.y, at.y - margin);
        EXPECT_LE(vert.pos.x, at.x + size + margin);
        EXPECT_LE(vert.pos.y, at.y + size + margin);
        // Alpha is masked out because the anti-aliasing fringe fades to transparent while keeping
        // the colour.
        EXPECT_EQ(vert.col & 0x00FFFFFF, rgb(0x336699) & 0x00FFFFFF);
      }
    }
  }
}

TEST_F(Icons, BrokenDrawingsAreReportedByName) {
  const struct {
    IconDrawing drawing;
    const char* message;
  } cases[] = {
      {{"broken", "M4 4L20", false}, "icon \"broken\": path data"},
      {{"blank", "", false}, "icon \"blank\" draws nothing"},
      {{"moveOnly", "M4 4", false}, "icon \"moveOnly\" draws nothing"},
      {{"wide", "M4 4H30", false}, "icon \"wide\" leaves its 24 x 24 box"},
  };
  for (const auto& c : cases) {
    // The sound drawing comes first, so the error has to name the second entry.
    const std::array<IconDrawing, 2> table = {IconDrawing{"fine", "M6 9l6 6 6-6", false},
                                              c.drawing};
    absl::StatusOr<std::vector<IconShape>> out = parseIconDrawings(table);
    ASSERT_FALSE(out.ok()) << c.drawing.name;
    EXPECT_THAT(std::string(out.status().message()), HasSubstr(c.message));
  }
  const std::array<IconDrawing, 1> good = {IconDrawing{"fine", "M6 9l6 6 6-6", false}};
  EXPECT_TRUE(parseIconDrawings(good).ok());
}

}  // namespace
}  // namespace mirkle::ui

#include "ui/widgets.h"

#include <algorithm>
#include <cfloat>

#include <imgui_internal.h>

#include "imgui_harness.h"
#include "ui/animation.h"
#include "ui/rich_text.h"

namespace mirkle::ui {
namespace {

using testing::centreOf;

// A theme whose colours appear nowhere else, so a vertex's colour tells who drew it.
Theme distinctTheme(bool dark) {
  // Only these four colours are replaced; the rest, Text included, stay as baseTheme() gives them.
  Theme t = baseTheme(dark);
  t.Surface = rgb(0x123456);
  t.Border = rgb(0x654321);
  t.SurfaceHover = rgb(0x0badf0);
  t.SurfacePressed = rgb(0x0badf1);
  return t;
}

// ImGui keeps alpha in the top byte of a packed colour, so this mask compares hue alone where a
// widget fades its edges.
constexpr Color kRgbMask = 0x00FFFFFF;

struct Rect {
  ImVec2 min, max;
};

// ImGui remembers only the latest item, so call this straight after the widget of interest;
// drawing another item first would return that one's rectangle.
Rect lastItem() { return {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()}; }

class Widgets : public testing::ImGuiHarness {
 protected:
  // The current theme outlives a test, and several tests replace it, so it is set again here
  // before each one.
  void SetUp() override {
    ImGuiHarness::SetUp();
    setCurrentTheme(distinctTheme(false));
  }

  // The first position in the index buffer that refers to a vertex of `color`; -1 if none.
  int firstUseOf(Color color) const {
    // The index buffer is walked rather than the vertex buffer because triangles are painted in
    // index order: a smaller result means painted earlier, hence underneath. The match is on the
    // whole colour, alpha included.
    const ImDrawList* dl = drawList();
    for (int i = 0; i < dl->IdxBuffer.Size; ++i) {
      if (dl->VtxBuffer[dl->IdxBuffer[i]].col == color) return i;
    }
    return -1;
  }
};

TEST_F(Widgets, PanelShadowFollowsTheVariant) {
  const struct {
    bool dark;
    Color expected;
  } cases[] = {{true, rgb(0x000000, 115)}, {false, rgb(0x8a6a33, 31)}};
  // Changing the theme between the two calls proves that panelShadow() looks it up each time; a
  // value kept from the dark case would fail the light one.
  for (const auto& c : cases) {
    setCurrentTheme(baseTheme(c.dark));
    EXPECT_EQ(panelShadow(), c.expected) << "dark=" << c.dark;
  }
}

TEST_F(Widgets, CardPadsItsContentAndDrawsItsBackgroundBehindIt) {
  const Color badgeColor = rgb(0xfedcba);
  ImVec2 start;
  float avail = 0;
  Rect first, second, panel, after;
  frame([&] {
    start = ImGui::GetCursorScreenPos();
    avail = ImGui::GetContentRegionAvail().x;
    titledPanel("about", "About", [&] {
      ImGui::Button("first");
      first = lastItem();
      badge("second", badgeColor);
      second = lastItem();
    });
    panel = lastItem();
    ImGui::Button("after");
    after = lastItem();
  });
  // Geometry: full width, padding 18, gap 12, height from the content.
  EXPECT_FLOAT_EQ(panel.min.x, start.x);
  EXPECT_FLOAT_EQ(panel.min.y, start.y);
  EXPECT_FLOAT_EQ(panel.max.x - panel.min.x, avail);
  EXPECT_FLOAT_EQ(first.min.x, panel.min.x + 18);
  EXPECT_GE(first.min.y, panel.min.y + 18 + ImGui::GetFontSize() + 12) << "below the title";
  EXPECT_FLOAT_EQ(second.min.y - first.max.y, 12);
  EXPECT_FLOAT_EQ(panel.max.y, second.max.y + 18);
  for (const Rect& r : {first, second}) {
    EXPECT_GE(r.min.x, panel.min.x + 18);
    EXPECT_LE(r.max.x, panel.max.x - 18);
  }
  EXPECT_GE(after.min.y, panel.max.y);

  // Background: Surface over exactly the panel, drawn before the content.
  const Theme& theme = currentTheme();
  const std::vector<int> surface = verticesWithColor(theme.Surface);
  ASSERT_FALSE(surface.empty());
  float top = FLT_MAX, bottom = -FLT_MAX;
  for (int v : surface) {
    const ImVec2 p = drawList()->VtxBuffer[v].pos;
    EXPECT_GE(p.x, panel.min.x - 1);
    EXPECT_LE(p.x, panel.max.x + 1);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  EXPECT_NEAR(top, panel.min.y, 1);
  EXPECT_NEAR(bottom, panel.max.y, 1);
  EXPECT_FALSE(verticesWithColor(theme.Border).empty());
  const int background = firstUseOf(theme.Surface);
  const int content = firstUseOf(badgeColor);
  ASSERT_GE(content, 0);
  EXPECT_LT(background, content);

  // Shadow: the panel shadow's colour, reaching below the panel by offset + blur.
  float shadowBottom = -FLT_MAX;
  for (const ImDrawVert& v : drawList()->VtxBuffer) {
    if ((v.col & kRgbMask) == (panelShadow() & kRgbMask) && (v.col >> 24) > 0) {
      shadowBottom = std::max(shadowBottom, v.pos.y);
    }
  }
  EXPECT_GE(shadowBottom, panel.max.y + 2 + 10 - 1);
}

TEST_F(Widgets, CardBackgroundFollowsTheThemeOnTheNextFrame) {
  Theme light = distinctTheme(false), dark = distinctTheme(true);
  light.Surface = rgb(0xf4eee1);
  dark.Surface = rgb(0x221c16);
  setCurrentTheme(light);
  frame([] { titledPanel("c", "Title", nullptr); });
  EXPECT_FALSE(verticesWithColor(light.Surface).empty());
  setCurrentTheme(dark);
  frame([] { titledPanel("c", "Title", nullptr); });
  EXPECT_FALSE(verticesWithColor(dark.Surface).empty());
  EXPECT_TRUE(verticesWithColor(light.Surface).empty());
}

TEST_F(Widgets, SectionBarIsAVerticalGradient) {
  Rect bar;
  int before = 0, after = 0;
  frame([&] {
    // The buffer size before and after the call brackets the vertices the bar added, which keeps
    // the rest of the window out of the colour checks.
    before = drawList()->VtxBuffer.Size;
    sectionBar();
    after = drawList()->VtxBuffer.Size;
    bar = lastItem();
  });
  EXPECT_FLOAT_EQ(bar.max.x - bar.min.x, 4);
  EXPECT_FLOAT_EQ(bar.max.y - bar.min.y, 15);
  int tops = 0, bottoms = 0;
  for (int i = before; i < after; ++i) {
    const ImDrawVert& v = drawList()->VtxBuffer[i];
    // Only vertices outside the item's rectangle are compared, where the gradient has reached its
    // end colour. Those on or between the edges may hold a blend and are passed over.
    if (v.pos.y < bar.min.y) {
      EXPECT_EQ(v.col & kRgbMask, rgb(0xd4af37) & kRgbMask);
      ++tops;
    } else if (v.pos.y > bar.max.y) {
      EXPECT_EQ(v.col & kRgbMask, rgb(0xff7a18) & kRgbMask);
      ++bottoms;
    }
  }
  // Without these counts the test would pass when no vertex lay beyond the edges and no colour had
  // been compared.
  EXPECT_GT(tops, 0);
  EXPECT_GT(bottoms, 0);
}

TEST_F(Widgets, SegmentedControlSelectsTheClickedSegmentOnce) {
  // The middle label is the longest, so the control's centre lies in the second segment.
  const std::vector<std::string> labels = {"One", "Two two two two", "Three"};
  int selected = 0;
  Rect control, below;
  ImVec2 start;
  // The lambda passes on the widget's own result, so the numbers expected from click() below are
  // changes reported, not mouse presses.
  const auto draw = [&] {
    start = ImGui::GetCursorScreenPos();
    const bool changed = segmentedControl("seg", labels, &selected);
    control = lastItem();
    ImGui::Button("below");
    below = lastItem();
    return changed;
  };
  frame([&] { draw(); });
  EXPECT_FLOAT_EQ(control.min.x, start.x);
  EXPECT_FLOAT_EQ(control.min.y, start.y);
  // Three segments with 12 of padding on both sides make 6 * 12 on top of the label widths.
  EXPECT_GT(control.max.x - control.min.x,
            ImGui::CalcTextSize("OneTwo two two twoThree").x + 6 * 12);
  EXPECT_GE(below.min.y, control.max.y);

  EXPECT_EQ(click(centreOf(control.min, control.max), draw), 1);
  EXPECT_EQ(selected, 1);
  // A frame without a click must not report the change a second time.
  frame([&] { EXPECT_FALSE(draw()); });
  // The selected segment again: no change.
  EXPECT_EQ(click(centreOf(control.min, control.max), draw), 0);
  EXPECT_EQ(selected, 1);
  // The first segment, near the left edge of the whole control.
  EXPECT_EQ(click(ImVec2(control.min.x + 6, centreOf(control.min, control.max).y), draw), 1);
  EXPECT_EQ(selected, 0);
  // Outside the control.
  EXPECT_EQ(click(ImVec2(control.max.x + 20, control.max.y - 2), draw), 0);
  EXPECT_EQ(selected, 0);
}

TEST_F(Widgets, ToggleSwitchFlipsAndAnimatesItsKnob) {
  bool value = false;
  Rect box;
  const auto draw = [&] {
    const bool clicked = toggleSwitch("notify", &value);
    box = lastItem();
    return clicked;
  };
  frame([&] { draw(); });
  // A switch seen for the first time rests in its place; only a change of value may start the
  // slide.
  EXPECT_FALSE(animationsRunning());
  EXPECT_EQ(click(centreOf(box.min, box.max), draw), 1);
  EXPECT_TRUE(value);
  EXPECT_TRUE(animationsRunning()) << "the knob slides";
  // The mouse leaves before the frames run, so that hovering cannot affect whether the animation
  // settles.
  mouseAt(ImVec2(-100, -100));
  for (int i = 0; i < 30; ++i) frame([&] { draw(); });
  EXPECT_FALSE(animationsRunning());
  EXPECT_EQ(click(centreOf(box.min, box.max), draw), 1);
  EXPECT_FALSE(value);
}

TEST_F(Widgets, ButtonsClickOnceAndShowOnlyTheTextBeforeHashes) {
  // The three buttons share one signature, so the same checks run over pointers to them.
  for (auto* button : {&primaryButton, &plainButton, &linkButton}) {
    int clicksA = 0;
    Rect a, b;
    // Clicks on the first button are counted apart and only the second one's result is returned.
    // Both show "Go", so a click on one that reached the other would mean their ids had collided.
    const auto draw = [&] {
      clicksA += (*button)("Go##a") ? 1 : 0;
      a = lastItem();
      const bool clickedB = (*button)("Go##b");
      b = lastItem();
      return clickedB;
    };
    frame([&] { draw(); });
    EXPECT_FLOAT_EQ(a.max.x - a.min.x, b.max.x - b.min.x) << "same visible label, same size";
    EXPECT_GE(a.max.x - a.min.x, ImGui::CalcTextSize("Go").x);
    // Measuring the hidden part with 12 of padding on each side would give exactly this bound, so
    // the strict comparison excludes it.
    EXPECT_LT(a.max.x - a.min.x, ImGui::CalcTextSize("Go##a").x + 2 * 12);
    EXPECT_EQ(click(centreOf(b.min, b.max), draw), 1);
    EXPECT_EQ(clicksA, 0);
  }
}

TEST_F(Widgets, IconButtonShowsHoverBackgroundOnlyWhileHovered) {
  Rect box;
  const auto draw = [&] {
    iconButton("toggle", Icon::SidebarToggle, ImVec2(32, 32), 16, 6);
    box = lastItem();
  };
  // The first frame runs with the mouse far away; it supplies both the unhovered picture and the
  // rectangle to hover next.
  mouseAt(ImVec2(-100, -100));
  frame(draw);
  EXPECT_FLOAT_EQ(box.max.x - box.min.x, 32);
  EXPECT_TRUE(verticesWithColor(currentTheme().SurfaceHover).empty());
  mouseAt(centreOf(box.min, box.max));
  frame(draw);
  EXPECT_FALSE(verticesWithColor(currentTheme().SurfaceHover).empty());
}

TEST_F(Widgets, TooltipSitsBelowTheItemNotAtTheMouse) {
  Rect box;
  const auto draw = [&] {
    ImGui::SetCursorScreenPos(ImVec2(300, 100));
    ImGui::Button("anchor", ImVec2(60, 24));
    box = lastItem();
    tooltipBelow("Show Sidebar");
  };
  frame(draw);
  // ImGui gives its first tooltip window this internal name. The window is null before any tooltip
  // was shown and stays allocated but inactive afterwards, so both count as hidden.
  ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
  EXPECT_TRUE(tooltip == nullptr || !tooltip->Active) << "no tooltip while not hovered";
  // Hover near the item's top-left corner: the tooltip still centres under the item.
  mouseAt(ImVec2(box.min.x + 2, box.min.y + 2));
  // Two frames are needed: an auto-sized ImGui window learns its size from the content of the
  // frame before, and centring depends on that width.
  frame(draw);
  frame(draw);
  tooltip = ImGui::FindWindowByName("##Tooltip_00");
  ASSERT_NE(tooltip, nullptr);
  EXPECT_TRUE(tooltip->Active);
  // The button spans x 300 to 360 and ends at y = 124, so the tooltip is expected at y = 130 with
  // its centre at x = 330.
  EXPECT_NEAR(tooltip->Pos.y, box.max.y + 6, 1);
  EXPECT_NEAR(tooltip->Pos.x + tooltip->Size.x / 2, (box.min.x + box.max.x) / 2, 1);
}

// Runs flow as one paragraph: words wrap whole, Chinese wraps between characters, a line
// feed starts a line, a word wider than the line is cut, and nothing leaves the width.
TEST_F(Widgets, RichTextWrapsRunsAsOneParagraph) {
  struct Case {
    const char* name;
    std::vector<TextRun> runs;
    int lines;
  };
  const std::string cjk = "鱼人战士鱼人战士鱼人战士鱼人战士鱼人战士鱼人战士鱼人战士鱼人战士";
  const std::string longWord(50, 'W');
  // The line counts depend on the harness's font. Thirty-two characters fit two lines of 150 only
  // if a glyph is at most 9.375 wide, so another font may need other counts.
  const std::vector<Case> cases = {
      {"one line", {{"Taunt", true, false}, {" and more.", false, false}}, 1},
      {"line feed", {{"Battlecry:", true, false}, {"\nGain +1/+1.", false, false}}, 2},
      {"words wrap", {{"one two three four five six seven eight nine ten eleven", false, true}}, 3},
      {"cjk wraps", {{cjk, false, false}}, 2},
      {"long word is cut", {{longWord, false, false}}, 3},
      {"only markup left", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rect box;
    frame([&] {
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      // The wrap position is in window coordinates while the cursor was set in screen coordinates,
      // so it is built from GetCursorPosX() to land at screen x = 170.
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 150);
      richText(c.runs, currentTheme().Text);
      ImGui::PopTextWrapPos();
      box = lastItem();
    });
    const float lineH = ImGui::GetFontSize();
    // The empty list is expected to take no height at all, not one blank line.
    EXPECT_NEAR(box.max.y - box.min.y, lineH * static_cast<float>(c.lines), 0.5f);
    for (const ImDrawVert& v : drawList()->VtxBuffer) {
      if (v.col == currentTheme().Text) {
        EXPECT_LE(v.pos.x, 20 + 150 + 0.5f);
      }
    }
  }
}

// A picture covers its frame whatever their shapes: scaled to fill, the excess cropped
// equally from both sides.
TEST_F(Widgets, ImageCoverCropsTheExcessAtTheCentre) {
  struct Case {
    const char* name;
    ImVec2 picture, frame;
    ImVec2 uv0, uv1;
  };
  // For the tall picture, filling a 100 by 100 frame needs scale 1, which leaves 100 of its 200
  // rows over. Fifty are cut from each end, and 50 / 200 gives 0.25 to 0.75.
  const std::vector<Case> cases = {
      {"same shape", {100, 200}, {50, 100}, {0, 0}, {1, 1}},
      {"tall picture, wide frame", {100, 200}, {100, 100}, {0, 0.25f}, {1, 0.75f}},
      {"wide picture, tall frame", {200, 100}, {100, 100}, {0.25f, 0}, {0.75f, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame([&] {
      imageCover(ImGui::GetWindowDrawList(), 7, c.picture, {10, 10},
                 {10 + c.frame.x, 10 + c.frame.y}, 0);
    });
    // Both start outside the range 0 to 1 on the far side, so the first vertex found replaces
    // them.
    ImVec2 lo{2, 2}, hi{-1, -1};
    bool any = false;
    for (const ImDrawCmd& cmd : drawList()->CmdBuffer) {
      // The number 7 is only a tag and no such texture is loaded. ImGui splits draw commands by
      // texture, so the tag picks out the picture's triangles.
      if (cmd.TextureId != reinterpret_cast<ImTextureID>(7)) continue;
      for (unsigned k = cmd.IdxOffset; k < cmd.IdxOffset + cmd.ElemCount; ++k) {
        const ImVec2 uv = drawList()->VtxBuffer[drawList()->IdxBuffer[static_cast<int>(k)]].uv;
        lo = {std::min(lo.x, uv.x), std::min(lo.y, uv.y)};
        hi = {std::max(hi.x, uv.x), std::max(hi.y, uv.y)};
        any = true;
      }
    }
    ASSERT_TRUE(any);
    EXPECT_NEAR(lo.x, c.uv0.x, 1e-4);
    EXPECT_NEAR(lo.y, c.uv0.y, 1e-4);
    EXPECT_NEAR(hi.x, c.uv1.x, 1e-4);
    EXPECT_NEAR(hi.y, c.uv1.y, 1e-4);
  }
}

TEST_F(Widgets, SpinnerKeepsTheWindowDrawingOnlyWhileShown) {
  frame([] { spinner(16); });
  EXPECT_TRUE(animationsRunning());
  // An empty frame must be enough to stop it: the spinner has to ask for animation in each frame
  // it is drawn.
  frame(nullptr);
  EXPECT_FALSE(animationsRunning());
}

}  // namespace
}  // namespace mirkle::ui

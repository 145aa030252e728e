// The pieces every page shares: the body scaffold, hit areas, derived values and the toolbar's
// choices.

#include <string>
#include <vector>

#include <imgui_internal.h>

#include "imgui_harness.h"
#include "ui/animation.h"
#include "ui/derived.h"
#include "ui/hit_area.h"
#include "ui/item_registry.h"
#include "ui/layout.h"
#include "ui/measured.h"
#include "ui/toolbar.h"

namespace mirkle::ui {
namespace {

class PageKit : public testing::ImGuiHarness {};

TEST_F(PageKit, PageBodyScrollsAPaddedCentredColumn) {
  ImVec2 hostMin, itemMin;
  float hostW = 0, bodyW = 0;
  bool scrollArea = false;
  frame([&] {
    hostMin = ImGui::GetCursorScreenPos();
    hostW = ImGui::GetContentRegionAvail().x;
    PageBody page("##body", {.maxWidth = 300, .align = Align::Center, .padding = {10, 0, 0, 0}});
    scrollArea = (ImGui::GetCurrentWindow()->Flags & ImGuiWindowFlags_ChildWindow) != 0;
    bodyW = page.contentWidth();
    ImGui::Dummy({10, 10});
    itemMin = ImGui::GetItemRectMin();
  });
  EXPECT_TRUE(scrollArea);
  EXPECT_EQ(bodyW, 300);
  EXPECT_FLOAT_EQ(itemMin.x, hostMin.x + (hostW - 300) / 2);
  EXPECT_FLOAT_EQ(itemMin.y, hostMin.y + 10);
}

TEST_F(PageKit, HitAreaReportsHoverAndClickAndRegistersItsName) {
  setItemRegistryEnabled(true);
  ImVec2 at;
  std::vector<Hit> hits;
  auto draw = [&] {
    ImGui::SetCursorScreenPos({40, 40});
    at = ImGui::GetCursorScreenPos();
    const std::string id = "BG_1";
    hits.push_back(hitArea("##cell", {50, 30}, {"card:", id}));
    return hits.back().clicked;
  };
  frame([&] { draw(); });
  const std::optional<ItemRect> noted = findItem("card:BG_1");
  ASSERT_TRUE(noted.has_value());
  EXPECT_EQ(noted->min.x, 40);
  EXPECT_EQ(noted->max.y, 70);
  EXPECT_FALSE(hits.back().hovered);

  hits.clear();
  EXPECT_EQ(click(noted->center(), draw), 1);
  EXPECT_TRUE(hits.front().hovered);
  EXPECT_NE(hits.front().id, 0u);
  EXPECT_EQ(hits.front().id, hits.back().id);  // the same item every frame
  setItemRegistryEnabled(false);
}

TEST_F(PageKit, AChangedMeasureAsksForOneMoreFrame) {
  float kept = 0;
  bool asked = false, running = false;
  auto measure = [&](float height) {
    frame([&] {
      asked = keepMeasured(kept, height);
      running = animationsRunning();
    });
  };
  measure(120);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(running);
  EXPECT_EQ(kept, 120);
  measure(120);  // settled: no frame asked for
  EXPECT_FALSE(asked);
  EXPECT_FALSE(running);
  frame([&] { asked = catchUp(100, 100.4f, 0.5f); });
  EXPECT_FALSE(asked);
  frame([&] { asked = catchUp(100, 101, 0.5f); });
  EXPECT_TRUE(asked);
}

TEST(Derived, MakesTheValueAgainOnlyForANewKey) {
  Derived<std::pair<int, std::string>, std::vector<int>> lists;
  int made = 0;
  auto make = [&](int n) {
    return [&made, n] {
      ++made;
      return std::vector<int>(static_cast<size_t>(n), 7);
    };
  };
  EXPECT_TRUE(lists.value().empty());
  EXPECT_EQ(lists.get({3, "en"}, make(3)).size(), 3u);
  EXPECT_EQ(lists.get({3, "en"}, make(5)).size(), 3u);  // same inputs: kept
  EXPECT_EQ(made, 1);
  EXPECT_EQ(lists.get({3, "ja"}, make(5)).size(), 5u);  // one input changed
  EXPECT_EQ(made, 2);
  lists.invalidate();
  EXPECT_EQ(lists.get({3, "ja"}, make(2)).size(), 2u);
  EXPECT_EQ(made, 3);
  EXPECT_EQ(lists.value().size(), 2u);

  // A maker that takes the kept value fills it in place.
  const int* buffer = lists.value().data();
  lists.get({4, "ja"}, [&](std::vector<int>& v) {
    ++made;
    v.assign(1, 9);
  });
  EXPECT_EQ(made, 4);
  EXPECT_EQ(lists.value(), std::vector<int>{9});
  EXPECT_EQ(lists.value().data(), buffer);  // its buffer was reused
}

TEST(Toolbar, IndexOfASelectsValue) {
  const std::vector<std::string> values = {"solo", "duos"};
  EXPECT_EQ(indexOf(values, std::string("duos")), 1);
  EXPECT_EQ(indexOf(values, std::string("other")), 0);       // not there: the first entry
  EXPECT_EQ(indexOf(values, std::string("solo"), 1), 1);     // after an "all" entry
  EXPECT_EQ(indexOf(values, std::string("missing"), 1), 0);  // "all"
}

TEST(Toolbar, SearchFieldEndsTheLineOrTakesOneOfItsOwn) {
  struct Case {
    float room;
    SearchPlace want;
  };
  for (const Case& c : {
           Case{400, {false, 170}},  // room to spare: its full width
           Case{150, {false, 150}},  // narrower, down to its narrowest
           Case{120, {false, 120}},
           Case{119, {true, 170}},  // no room: a line of its own at full width
           Case{-5, {true, 170}},
       }) {
    const SearchPlace got = placeSearchField(c.room, 170, 120);
    EXPECT_EQ(got.ownLine, c.want.ownLine) << c.room;
    EXPECT_EQ(got.width, c.want.width) << c.room;
  }
}

}  // namespace
}  // namespace mirkle::ui

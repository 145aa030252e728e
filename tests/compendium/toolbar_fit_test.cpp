#include "compendium/toolbar_fit.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mirkle {
namespace {

using C = ToolbarControl;

// Every control costs its width plus a 6-point gap; after the view select the divider and its
// gaps take 13.
constexpr CompendiumToolbarWidths kWidths{.view = 100,
                                          .tier = 100,
                                          .race = 100,
                                          .mechanic = 90,
                                          .mode = 60,
                                          .reset = 40,
                                          .search = 170,
                                          .searchMin = 120};

TEST(LayoutCompendiumToolbar, WrapsWithoutLosingAControl) {
  struct Case {
    const char* what;
    std::string view;
    bool active;
    float row;
    std::vector<PlacedControl> want;
    float dividerX;
  };
  const std::vector<Case> cases = {
      {"one line, the search field at its end",
       "minions",
       true,
       1000,
       {{C::View, 0, 0, 100},
        {C::Tier, 0, 113, 100},
        {C::Race, 0, 219, 100},
        {C::Mechanic, 0, 325, 90},
        {C::Mode, 0, 421, 60},
        {C::Reset, 0, 487, 40},
        {C::Search, 0, 830, 170}},
       106},
      {"the search field narrows to what is left",
       "minions",
       true,
       527 + 6 + 130,
       {{C::View, 0, 0, 100},
        {C::Tier, 0, 113, 100},
        {C::Race, 0, 219, 100},
        {C::Mechanic, 0, 325, 90},
        {C::Mode, 0, 421, 60},
        {C::Reset, 0, 487, 40},
        {C::Search, 0, 533, 130}},
       106},
      {"less than its narrowest: the search field on a line of its own",
       "minions",
       true,
       527 + 6 + 119,
       {{C::View, 0, 0, 100},
        {C::Tier, 0, 113, 100},
        {C::Race, 0, 219, 100},
        {C::Mechanic, 0, 325, 90},
        {C::Mode, 0, 421, 60},
        {C::Reset, 0, 487, 40},
        {C::Search, 1, 0, 170}},
       106},
      {"the keyword select starts the second line, the search field ends it",
       "minions",
       false,
       400,
       {{C::View, 0, 0, 100},
        {C::Tier, 0, 113, 100},
        {C::Race, 0, 219, 100},
        {C::Mechanic, 1, 0, 90},
        {C::Mode, 1, 96, 60},
        {C::Search, 1, 230, 170}},
       106},
      {"the tier select off the view's line takes the divider with it",
       "spells",
       false,
       150,
       {{C::View, 0, 0, 100}, {C::Tier, 1, 0, 100}, {C::Mode, 2, 0, 60}, {C::Search, 3, 0, 150}},
       -1},
      {"narrower than a control: each on its own line, cut to the row",
       "minions",
       true,
       50,
       {{C::View, 0, 0, 50},
        {C::Tier, 1, 0, 50},
        {C::Race, 2, 0, 50},
        {C::Mechanic, 3, 0, 50},
        {C::Mode, 4, 0, 50},
        {C::Reset, 5, 0, 40},
        {C::Search, 6, 0, 50}},
       -1},
      {"heroes have no tier, tribe or keyword",
       "heroes",
       false,
       1000,
       {{C::View, 0, 0, 100}, {C::Mode, 0, 113, 60}, {C::Search, 0, 830, 170}},
       106},
  };
  for (const Case& c : cases) {
    const CompendiumToolbarLayout got = layoutCompendiumToolbar(kWidths, c.view, c.active, c.row);
    EXPECT_EQ(got.controls, c.want) << c.what;
    EXPECT_EQ(got.dividerX, c.dividerX) << c.what;
    EXPECT_EQ(got.lines, c.want.back().line + 1) << c.what;
  }
}

// At every width each control of the view is there, inside the row, and no two of one line
// overlap.
TEST(LayoutCompendiumToolbar, EveryControlWholeAtEveryWidth) {
  for (const char* view : {"minions", "spells", "heroes"}) {
    const size_t controls = std::string(view) == "minions"  ? 7
                            : std::string(view) == "spells" ? 5
                                                            : 4;
    for (float row = 0; row <= 1200; row += 1) {
      const CompendiumToolbarLayout got = layoutCompendiumToolbar(kWidths, view, true, row);
      ASSERT_EQ(got.controls.size(), controls) << view << " " << row;
      for (size_t i = 0; i < got.controls.size(); ++i) {
        const PlacedControl& p = got.controls[i];
        EXPECT_GE(p.x, 0) << view << " " << row;
        EXPECT_LE(p.x + p.width, row + 0.01f) << view << " " << row;
        if (i > 0 && got.controls[i - 1].line == p.line) {
          EXPECT_GE(p.x, got.controls[i - 1].x + got.controls[i - 1].width + kToolbarGap)
              << view << " " << row;
        }
      }
    }
  }
}

}  // namespace
}  // namespace mirkle

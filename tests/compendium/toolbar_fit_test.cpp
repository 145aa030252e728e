#include "compendium/toolbar_fit.h"

#include <string>

#include <gtest/gtest.h>

namespace mirkle {
namespace {

// Widths where every control costs its width plus a 6-point gap: the fixed part (view 100, the
// divider and gaps 19, search 170) takes 289, tier and tribe 106 each, then reset 46, keyword
// 96 and mode 66 in the order they give way.
constexpr CompendiumToolbarWidths kWidths{
    .view = 100, .tier = 100, .race = 100, .mechanic = 90, .mode = 60, .reset = 40, .search = 170};

TEST(FitCompendiumToolbar, ControlsGiveWayInOrder) {
  struct Case {
    std::string view;
    bool active;
    float row;
    CompendiumToolbarFit want;
  };
  const float minions = 289 + 212;  // the minions view's controls that always show
  for (const Case& c : {
           Case{"minions", true, minions + 46 + 96 + 66, {true, true, true, true, true}},
           Case{"minions", true, minions + 46 + 96 + 65, {true, true, true, true, false}},
           // A keyword select that does not fit leaves its room to the narrower mode select.
           Case{"minions", true, minions + 46 + 95, {true, true, true, false, true}},
           Case{"minions", true, minions + 45, {true, true, false, false, false}},
           // Without an active filter the reset link takes no room.
           Case{"minions", false, minions + 96 + 66, {true, true, false, true, true}},
           Case{"minions", false, minions + 96, {true, true, false, true, false}},
           Case{"minions", false, minions + 66, {true, true, false, false, true}},
           // Spells have no tribe or keyword; heroes no tier either.
           Case{"spells", false, 289 + 106 + 66, {true, false, false, false, true}},
           Case{"heroes", true, 289 + 46 + 66, {false, false, true, false, true}},
           Case{"heroes", true, 289 + 45, {false, false, false, false, false}},
           // Too narrow for what always shows: the optional ones stay hidden.
           Case{"minions", true, 0, {true, true, false, false, false}},
       }) {
    EXPECT_EQ(fitCompendiumToolbar(kWidths, c.view, c.active, c.row), c.want)
        << c.view << " " << c.active << " " << c.row;
  }
}

}  // namespace
}  // namespace mirkle

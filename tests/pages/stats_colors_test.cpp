// The colours the stats page gives the snapshot's figures, trends and hero tiles.

#include "pages/stats_colors.h"

#include <gtest/gtest.h>

#include "app/tavern_theme.h"
#include "ui/theme.h"

namespace mirkle {
namespace {

using ui::rgb;

TEST(StatsColors, FigureSparklinesInBothThemes) {
  const struct {
    StatFigure figure;
    uint32_t light, dark;
  } cases[] = {
      {StatFigure::Games, 0xb8860b, 0xd4af37},
      {StatFigure::AvgPlace, 0x059669, 0x7ee081},
      {StatFigure::Wins, 0xca8a04, 0xffd700},
      {StatFigure::Top4, 0xa9812f, 0xc2a55a},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(figureColor(c.figure).light, rgb(c.light)) << static_cast<int>(c.figure);
    EXPECT_EQ(figureColor(c.figure).dark, rgb(c.dark)) << static_cast<int>(c.figure);
  }
}

TEST(StatsColors, PlacesByPlaceAndTheme) {
  // Place 0 (no place) looks like places 2 to 4.
  for (int place : {0, 2, 3, 4}) {
    EXPECT_EQ(placeBadgeColors(place).background.light, rgb(0xd9bd7e)) << place;
    EXPECT_EQ(placeBadgeColors(place).number.dark, rgb(0x241a04)) << place;
  }
  EXPECT_EQ(placeBadgeColors(1).background.light, rgb(0xe3c25b));
  EXPECT_EQ(placeBadgeColors(1).background.dark, rgb(0xd4af37));
  EXPECT_EQ(placeBadgeColors(5).background.dark, rgb(0x3a3f49));
  EXPECT_EQ(placeBadgeColors(8).number.light, rgb(0x33373f));
  EXPECT_EQ(placeBarColor(1).light, rgb(0xca9a1e));
  EXPECT_EQ(placeBarColor(4).dark, rgb(0xc2a55a));
  EXPECT_EQ(placeBarColor(5).light, rgb(0x9aa1ab));
}

TEST(StatsColors, FootFollowsTheTrendAndTheTheme) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ui::setCurrentTheme(tavernTheme(ui::baseTheme(dark)));
    EXPECT_EQ(footColor(FootTrend::Better), rgb(dark ? 0x34d399 : 0x059669));
    EXPECT_EQ(footColor(FootTrend::Worse), rgb(dark ? 0xf87171 : 0xdc2626));
    EXPECT_EQ(footColor(FootTrend::Neutral), ui::currentTheme().TextMuted);
  }
  ui::setCurrentTheme(ui::baseTheme(false));
}

// The pairs the ids' FNV-1a hashes choose: "" and "b" the second, "a" the fifth,
// "BG20_HERO_101" the seventh.
TEST(StatsColors, HeroTilesByTheIdsHash) {
  const struct {
    const char* id;
    uint32_t from, to;
  } cases[] = {
      {"", 0x1e6f8c, 0x12304a},
      {"a", 0xb8860b, 0x5c4304},
      {"b", 0x1e6f8c, 0x12304a},
      {"BG20_HERO_101", 0x3b6fd4, 0x152c66},
  };
  for (const auto& c : cases) {
    const palette::TileGradient& g = heroTileGradient(heroGradIndex(c.id));
    EXPECT_EQ(g.from, rgb(c.from)) << c.id;
    EXPECT_EQ(g.to, rgb(c.to)) << c.id;
  }
}

}  // namespace
}  // namespace mirkle

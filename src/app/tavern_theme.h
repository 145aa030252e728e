#pragma once

#include <array>

#include "ui/theme.h"

namespace mirkle {

// The application palette (gold accents on parchment and dark wood) laid over the kit's
// base theme; the base's dark flag picks the variant. The base is not changed.
ui::Theme tavernTheme(const ui::Theme& base);

// The palette's colours that carry a meaning of their own, named once for every page.
namespace palette {
inline constexpr ui::ColorPair kGold{ui::rgb(0xb8860b), ui::rgb(0xd4af37)};
inline constexpr ui::ColorPair kCardBorder{ui::rgb(0xddcba6), ui::rgb(0x4d4130)};
inline constexpr ui::ColorPair kAttack{ui::rgb(0xb45309), ui::rgb(0xfbbf24)};
inline constexpr ui::ColorPair kHealth{ui::rgb(0xdc2626), ui::rgb(0xf87171)};
inline constexpr ui::ColorPair kLegendary{ui::rgb(0xb45309), ui::rgb(0xfbbf24)};
inline constexpr ui::ColorPair kDuosOnly{ui::rgb(0x0369a1), ui::rgb(0x38bdf8)};

// The sparklines of the stats page's figure tiles.
inline constexpr ui::ColorPair kFigureGames = kGold;
inline constexpr ui::ColorPair kFigureAvgPlace{ui::rgb(0x059669), ui::rgb(0x7ee081)};
inline constexpr ui::ColorPair kFigureWins{ui::rgb(0xca8a04), ui::rgb(0xffd700)};
inline constexpr ui::ColorPair kFigureTop4{ui::rgb(0xa9812f), ui::rgb(0xc2a55a)};

// A figure's trend against the previous window.
inline constexpr ui::ColorPair kTrendBetter{ui::rgb(0x059669), ui::rgb(0x34d399)};
inline constexpr ui::ColorPair kTrendWorse{ui::rgb(0xdc2626), ui::rgb(0xf87171)};

// A place's badge (background, number) and its bar in the distribution: gold for a win, a
// darker gold for the top 4, grey below; no place looks like places 2 to 4.
struct PlaceBadge {
  ui::ColorPair background, number;
};
inline constexpr PlaceBadge kPlaceFirst{{ui::rgb(0xe3c25b), ui::rgb(0xd4af37)},
                                        {ui::rgb(0x3a2b05), ui::rgb(0x3a2b05)}};
inline constexpr PlaceBadge kPlaceTop4{{ui::rgb(0xd9bd7e), ui::rgb(0xb8912f)},
                                       {ui::rgb(0x33290d), ui::rgb(0x241a04)}};
inline constexpr PlaceBadge kPlaceRest{{ui::rgb(0xc3c8d0), ui::rgb(0x3a3f49)},
                                       {ui::rgb(0x33373f), ui::rgb(0xcfd3da)}};
inline constexpr ui::ColorPair kPlaceBarFirst{ui::rgb(0xca9a1e), ui::rgb(0xd4af37)};
inline constexpr ui::ColorPair kPlaceBarTop4{ui::rgb(0xa9812f), ui::rgb(0xc2a55a)};
inline constexpr ui::ColorPair kPlaceBarRest{ui::rgb(0x9aa1ab), ui::rgb(0x8a8f98)};

// The diagonal gradient of a hero's tile without its portrait, from the top-left corner.
struct TileGradient {
  ui::Color from, to;
};
inline constexpr std::array<TileGradient, 12> kHeroTileGradients = {{
    {ui::rgb(0x7b3fa0), ui::rgb(0x3d1f5c)},
    {ui::rgb(0x1e6f8c), ui::rgb(0x12304a)},
    {ui::rgb(0x5f9e2f), ui::rgb(0x274a12)},
    {ui::rgb(0xb0436f), ui::rgb(0x4d1a35)},
    {ui::rgb(0xb8860b), ui::rgb(0x5c4304)},
    {ui::rgb(0xc04a3a), ui::rgb(0x5c1a12)},
    {ui::rgb(0x3b6fd4), ui::rgb(0x152c66)},
    {ui::rgb(0x3fa48c), ui::rgb(0x14403a)},
    {ui::rgb(0x58a6dc), ui::rgb(0x1f3f7c)},
    {ui::rgb(0x9d5bd2), ui::rgb(0x4a1d7c)},
    {ui::rgb(0xeab308), ui::rgb(0x7a5208)},
    {ui::rgb(0x565a63), ui::rgb(0x23262b)},
}};
}  // namespace palette

}  // namespace mirkle

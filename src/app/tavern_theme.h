#pragma once

#include <array>

#include "ui/theme.h"

namespace mirkle {

// The application palette (gold accents on parchment and dark wood) laid over the kit's
// base theme; the base's dark flag picks the variant. The base is not changed.
ui::Theme tavernTheme(const ui::Theme& base);

// A colour that carries meaning, in its light and dark theme variants.
struct ThemedColor {
  ui::Color light, dark;
  ui::Color now() const { return ui::currentTheme().dark ? dark : light; }
};

// The sparklines of the stats page's figure cards.
inline constexpr ThemedColor kFigureGames{ui::rgb(0xb8860b), ui::rgb(0xd4af37)};
inline constexpr ThemedColor kFigureAvgPlace{ui::rgb(0x059669), ui::rgb(0x7ee081)};
inline constexpr ThemedColor kFigureWins{ui::rgb(0xca8a04), ui::rgb(0xffd700)};
inline constexpr ThemedColor kFigureTop4{ui::rgb(0xa9812f), ui::rgb(0xc2a55a)};

// A figure's trend against the previous window.
inline constexpr ThemedColor kTrendBetter{ui::rgb(0x059669), ui::rgb(0x34d399)};
inline constexpr ThemedColor kTrendWorse{ui::rgb(0xdc2626), ui::rgb(0xf87171)};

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

}  // namespace mirkle

#pragma once

// The palette's colours for what the snapshot tells by kind: a figure tile, the trend of its
// foot and a hero's tile.

#include "app/tavern_theme.h"
#include "stats/stats.h"

namespace mirkle {

// A figure tile's sparkline.
ui::ColorPair figureColor(StatFigure figure);

// A figure tile's foot in the current theme: the trend's colour, muted text when neutral.
ui::Color footColor(FootTrend trend);

// A place's badge and its bar in the distribution.
const palette::PlaceBadge& placeBadgeColors(int place);
ui::ColorPair placeBarColor(int place);

// A hero tile's gradient by the snapshot's choice of it (heroStat::grad).
const palette::TileGradient& heroTileGradient(int grad);

}  // namespace mirkle

#include "pages/stats_colors.h"

#include <cstddef>

namespace mirkle {

static_assert(palette::kHeroTileGradients.size() == static_cast<size_t>(kHeroGradCount));

ui::ColorPair figureColor(StatFigure figure) {
  switch (figure) {
    case StatFigure::AvgPlace:
      return palette::kFigureAvgPlace;
    case StatFigure::Wins:
      return palette::kFigureWins;
    case StatFigure::Top4:
      return palette::kFigureTop4;
    case StatFigure::Games:
      break;
  }
  return palette::kFigureGames;
}

ui::Color footColor(FootTrend trend) {
  switch (trend) {
    case FootTrend::Better:
      return palette::kTrendBetter.now();
    case FootTrend::Worse:
      return palette::kTrendWorse.now();
    case FootTrend::Neutral:
      break;
  }
  return ui::currentTheme().TextMuted;
}

const palette::PlaceBadge& placeBadgeColors(int place) {
  if (place == 1) return palette::kPlaceFirst;
  if (place >= 5) return palette::kPlaceRest;
  return palette::kPlaceTop4;
}

ui::ColorPair placeBarColor(int place) {
  if (place == 1) return palette::kPlaceBarFirst;
  if (place <= 4) return palette::kPlaceBarTop4;
  return palette::kPlaceBarRest;
}

const palette::TileGradient& heroTileGradient(int grad) {
  return palette::kHeroTileGradients[static_cast<size_t>(grad)];
}

}  // namespace mirkle

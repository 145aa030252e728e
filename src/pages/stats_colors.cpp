#include "pages/stats_colors.h"

#include <cstddef>

namespace mirkle {

static_assert(kHeroTileGradients.size() == static_cast<size_t>(kHeroGradCount));

ThemedColor figureColor(StatFigure figure) {
  switch (figure) {
    case StatFigure::AvgPlace:
      return kFigureAvgPlace;
    case StatFigure::Wins:
      return kFigureWins;
    case StatFigure::Top4:
      return kFigureTop4;
    case StatFigure::Games:
      break;
  }
  return kFigureGames;
}

ui::Color footColor(FootTrend trend) {
  switch (trend) {
    case FootTrend::Better:
      return kTrendBetter.now();
    case FootTrend::Worse:
      return kTrendWorse.now();
    case FootTrend::Neutral:
      break;
  }
  return ui::currentTheme().TextMuted;
}

const TileGradient& heroTileGradient(int grad) {
  return kHeroTileGradients[static_cast<size_t>(grad)];
}

}  // namespace mirkle

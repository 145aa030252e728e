#pragma once

// The panels of the stats page with a snapshot, each drawn by the page in its order.

#include "app/app.h"

namespace mirkle {

void statsRangeRow(app& a);
void statsBanner(app& a);
void statsCardsRow(app& a, bool wide);
// The trend and the distribution: side by side when wide, else one above the other.
void statsDuo(app& a, bool wide);
void heroStatsPanel(app& a);
void recentMatchesPanel(app& a);

}  // namespace mirkle

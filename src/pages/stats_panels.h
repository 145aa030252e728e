#pragma once

// The panels of the stats page with a snapshot, each drawn by the page in its order.

#include "app/app.h"

namespace mirkle {

void statsRangeRow(App& a);
void statsBanner(App& a);
void figureTilesRow(App& a, bool wide);
// The trend and the distribution: side by side when wide, else one above the other.
void statsDuo(App& a, bool wide);
void heroStatsPanel(App& a);
// The comps and main tribes of the window's final boards: side by side when wide.
void boardsPanel(App& a, bool wide);
void recentMatchesPanel(App& a);

}  // namespace mirkle

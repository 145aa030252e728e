#pragma once

#include <span>
#include <vector>

#include "stats/stats.h"
#include "stats/tally.h"

namespace mirkle {

// The window's matches as rows of the recent matches, newest first. A board's tribes come from
// the pool; a board the pool knows nothing of keeps the tribes the match recorded.
std::vector<RecentMatch> recentMatches(const StatsTally& t, std::span<const Minion> pool);

}  // namespace mirkle

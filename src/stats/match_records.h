#pragma once

#include <span>
#include <vector>

#include "stats/board_index.h"
#include "stats/board_stats.h"
#include "stats/stats.h"
#include "stats/tally.h"

namespace mirkle {

// The window's matches as rows of the recent matches, newest first, each board named by
// `boards` after `comps`. A board's tribes come from the card lists; a board they know nothing
// of keeps the tribes the match recorded.
// Each non-friendly match's board is counted into `tally`.
std::vector<RecentMatch> recentMatches(const StatsTally& t, BoardNamer& boards,
                                       std::span<const CompPattern> comps, BoardTally& tally);

}  // namespace mirkle

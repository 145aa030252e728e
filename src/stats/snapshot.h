#pragma once

// The snapshot as the refresh builds it: from one account's matches of the whole list, with
// boards named by a namer the comp records share.

#include <optional>
#include <span>
#include <string_view>

#include "stats/board_index.h"
#include "stats/stats.h"

namespace mirkle {

// buildStatsSnapshot of the matches of `account` in `in.matches` (all of them without one),
// each board named by `boards` after `comps` (the patterns of `in.comps`).
StatsSnapshot buildStatsSnapshot(const SnapshotInputs& in, std::optional<std::string_view> account,
                                 BoardNamer& boards, std::span<const CompPattern> comps);

}  // namespace mirkle

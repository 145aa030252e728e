#pragma once

// The statistics on the application: rebuilt whenever the matches, the chosen account, the
// window or the card data change, never while a page draws.

#include "app/app.h"

namespace mirkle {

// Rebuilds the snapshot, the account list and the chosen account from the current matches,
// cards and language.
void refreshStats(App& a);

// Rebuilds the snapshot when the local day of `now` is not the day it was built on, so that
// today's window moves at midnight without any other event. True when it rebuilt.
bool rollStatsAtMidnight(App& a, absl::Time now);

// Chooses the window by its index in the ranges table (7, 30, 90 days), saves it, returns the
// stats page's selection and lists to their start and rebuilds the snapshot.
void setStatsRange(App& a, int index);

}  // namespace mirkle

// Keeping one list of matches free of duplicates while scanned and imported matches join it.
#pragma once

#include <cstddef>
#include <vector>

#include "gamelog/parser.h"

namespace mirkle {

// `existing` with each of its empty fields (empty text or list, 0, false) filled from
// `incoming`. The start is never changed and a non-empty field is never overwritten.
Match enrichMatch(Match existing, const Match& incoming);

struct MergeResult {
  std::vector<Match> matches;  // oldest first; equal starts keep their relative order
  size_t added = 0;
};

// Incoming matches with a zero start are skipped; one whose key (start second, hero id) is
// already in the list enriches the first match with that key; the rest are appended. The
// result is sorted by start, stably.
MergeResult mergeMatches(const std::vector<Match>& existing, const std::vector<Match>& incoming);

// What a match from the log scan does to the list: when its key is new it is merged in and the
// result is true; when it is known (or has no start) nothing at all changes, not even an
// enrichment, and the result is false, so the caller neither saves nor refreshes.
bool mergeScannedMatch(std::vector<Match>& matches, const Match& scanned);

}  // namespace mirkle

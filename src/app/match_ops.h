#pragma once

// The match list's operations on the application: matches arriving from the log scan or from
// an imported file join importedMatches, which is saved to importedMatches.json.

#include <vector>

#include "absl/status/status.h"
#include "app/app.h"
#include "gamelog/parser.h"

namespace mirkle {

// Merges one scanned match. A match already known changes nothing: no save, no refresh.
void applyScannedMatch(app& a, const bgMatch& match);

// Merges an imported file's matches, saves, and reports the counts (or the failed save) on
// the Match Data card.
void applyImportedMatches(app& a, const std::vector<bgMatch>& matches);

// Shows a failed import or export on the Match Data card.
void setRecordsError(app& a, const absl::Status& err);

}  // namespace mirkle

#pragma once

// The match list's operations on the application: matches arriving from the log scan or from
// an imported file join importedMatches, which is saved to importedMatches.json.

#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "app/app.h"
#include "gamelog/parser.h"

namespace mirkle {

// Reads the archive at `importedPath` into importedMatches at start. A file that is no archive
// (cut short, not JSON, another program's) is kept aside under a dated name beside it and the
// Match Data card says so; a file that cannot be read is left alone, nothing is saved over it
// during this run, and the card says so too.
void openArchive(App& a);

// Merges one scanned match. A match already known changes nothing: no save, no refresh. Once the
// archive on disk holds it, the log scan hears so (it keeps the match until then).
void applyScannedMatch(App& a, const Match& match);

// Merges matches from outside the live scan into the archive and saves it: the number added,
// or the failed save (logged; the merged list stays in memory either way). Refreshes the
// statistics.
absl::StatusOr<size_t> mergeIntoArchive(App& a, const std::vector<Match>& matches);

// Merges an imported file's matches, saves, and reports the counts (or the failed save) on
// the Match Data card.
void applyImportedMatches(App& a, const std::vector<Match>& matches);

// Shows a failed import or export on the Match Data card.
void setRecordsError(App& a, const absl::Status& err);

// The Match Data card's buttons. Each asks for a file on a thread of its own (a dialog may stay
// open as long as the user likes, even past quitting) and posts its outcome to the UI thread.
// Nothing happens without file dialogs (no window to show them on) or, for the export, without
// matches.
void exportMatches(App& a);
void importMatches(App& a);

// Largest match file an import reads: a hundred thousand matches take about 40 MB.
inline constexpr size_t kMaxMatchFileBytes = size_t{256} << 20;

}  // namespace mirkle

// importedMatches.json: every match the application knows, kept in the backup format.
#pragma once

#include <filesystem>
#include <vector>

#include "absl/status/status.h"
#include "absl/time/time.h"
#include "gamelog/parser.h"

namespace mirkle {

// The archived matches in stored order (not re-sorted). An empty path or a missing file gives
// an empty list silently; an unreadable or unparsable file is logged and gives an empty list,
// and the file stays on disk until the next save replaces it.
std::vector<bgMatch> loadImportedMatches(const std::filesystem::path& path);

// Writes the backup of `matches` (exported at `now`, times in `zone`) to `path` + ".tmp",
// fsyncs it and renames it over `path`, so a crash leaves either the old or the new archive.
absl::Status saveImportedMatches(const std::filesystem::path& path,
                                 const std::vector<bgMatch>& matches, absl::Time now,
                                 absl::TimeZone zone = absl::LocalTimeZone());
// The same at the current time.
absl::Status saveImportedMatches(const std::filesystem::path& path,
                                 const std::vector<bgMatch>& matches);

}  // namespace mirkle

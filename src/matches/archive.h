// importedMatches.json: every match the application knows, kept in the backup format.
#pragma once

#include <filesystem>
#include <vector>

#include "absl/status/status.h"
#include "absl/time/time.h"
#include "gamelog/parser.h"

namespace mirkle {

// What loading the archive found.
// Members carry "{}" so designated initialisers may name only some of them.
struct ArchiveLoad {
  std::vector<Match> matches{};  // in stored order (not re-sorted)
  // A file is there that could not be read (not "not found"): it must not be saved over.
  absl::Status unreadable{};
  // The file was read but is no archive of matches (cut short, not JSON, another program's):
  // it must be kept aside before a save replaces it.
  bool unparsable = false;
};

// The archive at `path`. An empty path or a missing file gives an empty list silently; a file
// that cannot be read or parsed is logged and gives an empty list, the file left as it is.
ArchiveLoad loadImportedMatches(const std::filesystem::path& path);

// Replaces `path` with the backup of `matches` (exported at `now`, times in `zone`) through
// writeFileAtomic, so a crash leaves either the old or the new archive, readable by the user
// alone.
absl::Status saveImportedMatches(const std::filesystem::path& path,
                                 const std::vector<Match>& matches, absl::Time now,
                                 absl::TimeZone zone = absl::LocalTimeZone());
// The same at the current time.
absl::Status saveImportedMatches(const std::filesystem::path& path,
                                 const std::vector<Match>& matches);

}  // namespace mirkle

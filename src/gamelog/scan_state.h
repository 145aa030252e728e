#pragma once

// Where the log scan stood when it last saw no game running, kept in the user-data folder so
// that a restart continues there instead of reading (and dating) the whole backlog again; and
// the matches read before that point that the archive on disk may not hold yet, so that a run
// cut short (or one whose archive could not be written) loses none of them.

#include <filesystem>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "gamelog/log_increment.h"
#include "gamelog/parser.h"

namespace mirkle::gamelog {

// One log file: which file, how far it was read, and the date its clock had reached there.
struct ScannedFile {
  std::string path;
  LogPosition at;
  LogClock clock;
};

struct LogScanState {
  ScannedFile power;
  ScannedFile screen;
  std::vector<Match> pending{};  // oldest first
};

bool operator==(const ScannedFile& a, const ScannedFile& b);
// The position alone: the pending matches are compared by whoever changes them.
inline bool samePosition(const LogScanState& a, const LogScanState& b) {
  return a.power == b.power && a.screen == b.screen;
}

// Reads the file; a missing one is NotFound, a damaged one InvalidArgument (start afresh).
absl::StatusOr<LogScanState> loadLogScanState(const std::filesystem::path& path);
absl::Status saveLogScanState(const std::filesystem::path& path, const LogScanState& state);

}  // namespace mirkle::gamelog

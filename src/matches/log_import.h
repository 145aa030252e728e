// Reading whole, finished game logs into matches: what mirkle-logscan does with old logs.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/time/time.h"
#include "gamelog/parser.h"

namespace mirkle {

// Calls `onLine` for every line of the file, read in bounded chunks so a multi-gigabyte log
// never sits in memory whole. A trailing "\r" is removed and empty lines are skipped. The last
// line counts even without its "\n": the file is taken as finished. A line longer than
// `maxLineBytes` is no log line the parser knows and is skipped whole, so a file without line
// breaks cannot make the memory grow with its size.
absl::Status forEachLogLine(const std::filesystem::path& path,
                            const std::function<void(std::string_view)>& onLine,
                            size_t chunkBytes = size_t{4} << 20,
                            size_t maxLineBytes = size_t{1} << 20);

// One game's logs: a Power.log and, when given, the LoadingScreen.log written beside it.
struct gameLogFiles {
  std::filesystem::path power;
  std::optional<std::filesystem::path> screen;
};

// Feeds the whole Power.log, then the whole LoadingScreen.log, through one new parser whose
// clock reads the Power.log's modification time (so the stamps of an old log get that day's
// date) in `zone`, and returns the matches it finished in the order they finished.
absl::StatusOr<std::vector<bgMatch>> scanGameLogs(const gameLogFiles& files, absl::TimeZone zone);

}  // namespace mirkle

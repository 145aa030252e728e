// Reading whole, finished game logs into matches: what mirkle-logscan does with old logs.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/time/time.h"
#include "gamelog/parser.h"

namespace mirkle {

// One game's logs: a Power.log and, when given, the LoadingScreen.log written beside it.
struct GameLogFiles {
  std::filesystem::path power;
  std::optional<std::filesystem::path> screen;
};

// Feeds the whole Power.log, then the whole LoadingScreen.log, through one new parser in
// `zone` whose dates come from the launch folder's name, else from the Power.log's
// modification time counted back over the midnights in the file, and returns the matches it
// finished in the order they finished. `stop`, when set, ends the reading between chunks with
// the matches finished so far.
absl::StatusOr<std::vector<Match>> scanGameLogs(const GameLogFiles& files, absl::TimeZone zone,
                                                const std::atomic<bool>* stop = nullptr);

}  // namespace mirkle

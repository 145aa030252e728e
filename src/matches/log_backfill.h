#pragma once

// The games already in old logs: every launch folder the game left in its Logs folder, read
// whole, oldest first.

#include <filesystem>
#include <functional>
#include <stop_token>
#include <vector>

#include "absl/time/time.h"
#include "matches/log_import.h"

namespace mirkle {

// The logs of each launch folder of `logsDir` that holds a Power.log, oldest first (by the
// launch time in the folder's name; folders without one by name, before them), then a
// Power.log lying directly in `logsDir`. Each Power.log comes with the LoadingScreen.log
// beside it when there is one.
std::vector<GameLogFiles> launchLogsOf(const std::filesystem::path& logsDir);

struct BackfillReport {
  int folders = 0;             // launch folders read
  int skipped = 0;             // folders whose logs could not be read
  std::vector<Match> matches;  // every finished game found, merged, oldest first
};

// Reads every launch folder's logs (scanGameLogs) in `zone`. `progress` (optional) hears
// (done, total) after each folder; a stop request ends the work between folders with what was
// found so far. An unreadable folder is counted and skipped, never the end of the work.
BackfillReport backfillGameLogs(const std::filesystem::path& logsDir, absl::TimeZone zone,
                                const std::function<void(int, int)>& progress = nullptr,
                                std::stop_token stop = {});

}  // namespace mirkle

#include "matches/log_backfill.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <tuple>

#include "gamelog/logdir.h"
#include "matches/merge.h"

namespace mirkle {

namespace fs = std::filesystem;

std::vector<GameLogFiles> launchLogsOf(const fs::path& logsDir) {
  struct Folder {
    std::optional<absl::CivilSecond> launch;
    fs::path dir;
  };
  std::vector<Folder> folders;
  std::error_code ec;
  fs::directory_iterator it(logsDir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entryEc;
    if (!it->is_directory(entryEc) || !fs::exists(it->path() / "Power.log", entryEc)) continue;
    folders.push_back({gamelog::launchTimeOf(it->path() / "Power.log"), it->path()});
  }
  std::sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) {
    return std::tuple(a.launch.has_value(), a.launch.value_or(absl::CivilSecond()), a.dir) <
           std::tuple(b.launch.has_value(), b.launch.value_or(absl::CivilSecond()), b.dir);
  });
  std::vector<GameLogFiles> out;
  auto add = [&out](const fs::path& dir) {
    std::error_code existsEc;
    GameLogFiles files{.power = dir / "Power.log", .screen = std::nullopt};
    if (fs::exists(dir / "LoadingScreen.log", existsEc)) files.screen = dir / "LoadingScreen.log";
    out.push_back(std::move(files));
  };
  for (const Folder& f : folders) add(f.dir);
  if (fs::exists(logsDir / "Power.log", ec)) add(logsDir);
  return out;
}

BackfillReport backfillGameLogs(const fs::path& logsDir, absl::TimeZone zone,
                                const std::function<void(int, int)>& progress,
                                std::stop_token stop) {
  const std::vector<GameLogFiles> logs = launchLogsOf(logsDir);
  BackfillReport report;
  const int total = static_cast<int>(logs.size());
  // A long log is also left part-way when asked to stop.
  std::atomic<bool> stopping{false};
  std::stop_callback onStop(stop, [&stopping] { stopping = true; });
  for (int i = 0; i < total; ++i) {
    if (stopping) break;
    absl::StatusOr<std::vector<Match>> found =
        scanGameLogs(logs[static_cast<size_t>(i)], zone, &stopping);
    if (stopping) break;  // read part-way: not counted
    ++report.folders;
    if (found.ok()) {
      report.matches = mergeMatches(report.matches, *found).matches;
    } else {
      ++report.skipped;
    }
    if (progress) progress(i + 1, total);
  }
  return report;
}

}  // namespace mirkle

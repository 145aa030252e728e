// mirkle-logscan [--screen LOADINGSCREEN_LOG] POWER_LOG|LOGS_FOLDER...
//
// Reads finished game logs through the same parser as the application and prints the
// Battlegrounds matches they hold as a match backup file on standard output, ready to import.
// Each POWER_LOG gets its own parser, dated by its launch folder's name (the game's
// Logs/Hearthstone_YYYY_MM_DD_HH_MM_SS) or else by the file's modification time; times are
// local. A folder (the game's Logs folder or its installation folder) stands for every launch
// folder in it, read oldest first with the LoadingScreen.log beside each Power.log; folders
// whose logs cannot be read are skipped with a note on standard error. A --screen option pairs its
// LoadingScreen.log with the POWER_LOG that follows it; that LoadingScreen.log is fed after
// the Power.log. The matches of all files are merged as an import would (one per start
// second and hero, oldest first). Bad arguments or an unreadable file: a message on standard
// error and exit code 2.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "gamelog/logdir.h"
#include "matches/log_backfill.h"
#include "matches/log_import.h"
#include "matches/merge.h"
#include "matches/records.h"

namespace {

constexpr char kUsage[] =
    "usage: mirkle-logscan [--screen LOADINGSCREEN_LOG] POWER_LOG|LOGS_FOLDER...";

int fail(const std::string& message) {
  std::fprintf(stderr, "mirkle-logscan: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<mirkle::GameLogFiles> games;
  std::vector<std::filesystem::path> folders;
  std::optional<std::string> screen;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::printf("%s\n", kUsage);
      return 0;
    }
    if (arg == "--screen") {
      if (i + 1 >= argc) return fail(std::string("--screen needs a file\n") + kUsage);
      if (screen) return fail(std::string("two --screen options for one Power.log\n") + kUsage);
      screen = argv[++i];
      continue;
    }
    if (arg.starts_with("--screen=")) {
      if (screen) return fail(std::string("two --screen options for one Power.log\n") + kUsage);
      screen = std::string(arg.substr(9));
      continue;
    }
    if (arg.starts_with("-") && arg != "-") {
      return fail("unknown option " + std::string(arg) + "\n" + kUsage);
    }
    std::error_code ec;
    if (std::filesystem::is_directory(std::string(arg), ec)) {
      if (screen)
        return fail(std::string("--screen pairs with a Power.log, not a folder\n") + kUsage);
      folders.emplace_back(arg);
      continue;
    }
    games.push_back(mirkle::GameLogFiles{std::string(arg), screen});
    screen.reset();
  }
  if (screen) return fail(std::string("--screen must come before its Power.log\n") + kUsage);
  if (games.empty() && folders.empty()) return fail(kUsage);

  const absl::TimeZone zone = absl::LocalTimeZone();
  std::vector<mirkle::Match> matches;
  for (const std::filesystem::path& folder : folders) {
    const std::filesystem::path logs = mirkle::gamelog::resolveLogsDir(folder);
    if (logs.empty()) return fail(folder.string() + ": no game logs in this folder");
    const mirkle::BackfillReport report = mirkle::backfillGameLogs(logs, zone);
    if (report.skipped > 0) {
      std::fprintf(stderr, "mirkle-logscan: %s: %d of %d log folders could not be read\n",
                   logs.c_str(), report.skipped, report.folders);
    }
    matches = mirkle::mergeMatches(matches, report.matches).matches;
  }
  for (const mirkle::GameLogFiles& game : games) {
    absl::StatusOr<std::vector<mirkle::Match>> found = mirkle::scanGameLogs(game, zone);
    if (!found.ok()) return fail(std::string(found.status().message()));
    matches = mirkle::mergeMatches(matches, *found).matches;
  }

  absl::StatusOr<std::string> doc = mirkle::exportMatchesBackup(matches, absl::Now(), zone);
  if (!doc.ok()) return fail(std::string(doc.status().message()));
  std::fwrite(doc->data(), 1, doc->size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : fail("writing standard output failed");
}

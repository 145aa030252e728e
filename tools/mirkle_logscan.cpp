// mirkle-logscan [--screen LOADINGSCREEN_LOG] POWER_LOG...
//
// Reads finished game logs through the same parser as the application and prints the
// Battlegrounds matches they hold as a match backup file on standard output, ready to import.
// Each POWER_LOG gets its own parser whose clock is the file's modification time, so the
// stamps of an old log get that day's date; times are local. A --screen option pairs its
// LoadingScreen.log with the POWER_LOG that follows it; that LoadingScreen.log is fed after
// the Power.log. The matches of all files are merged as an import would (one per start
// second and hero, oldest first). Bad arguments or an unreadable file: a message on standard
// error and exit code 2.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "matches/log_import.h"
#include "matches/merge.h"
#include "matches/records.h"

namespace {

constexpr char kUsage[] = "usage: mirkle-logscan [--screen LOADINGSCREEN_LOG] POWER_LOG...";

int fail(const std::string& message) {
  std::fprintf(stderr, "mirkle-logscan: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<mirkle::gameLogFiles> games;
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
    games.push_back(mirkle::gameLogFiles{std::string(arg), screen});
    screen.reset();
  }
  if (screen) return fail(std::string("--screen must come before its Power.log\n") + kUsage);
  if (games.empty()) return fail(kUsage);

  const absl::TimeZone zone = absl::LocalTimeZone();
  std::vector<mirkle::bgMatch> matches;
  for (const mirkle::gameLogFiles& game : games) {
    absl::StatusOr<std::vector<mirkle::bgMatch>> found = mirkle::scanGameLogs(game, zone);
    if (!found.ok()) return fail(std::string(found.status().message()));
    matches = mirkle::mergeMatches(matches, *found).matches;
  }

  absl::StatusOr<std::string> doc = mirkle::exportMatchesBackup(matches, absl::Now(), zone);
  if (!doc.ok()) return fail(std::string(doc.status().message()));
  std::fwrite(doc->data(), 1, doc->size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : fail("writing standard output failed");
}

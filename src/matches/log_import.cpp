#include "matches/log_import.h"

#include <sys/stat.h>

#include <cerrno>

#include "absl/strings/str_cat.h"
#include "gamelog/log_increment.h"
#include "gamelog/log_start.h"
#include "platform/errno_status.h"

namespace mirkle {

absl::StatusOr<std::vector<Match>> scanGameLogs(const GameLogFiles& files, absl::TimeZone zone,
                                                const std::atomic<bool>* stop) {
  struct stat st {};
  if (::stat(files.power.c_str(), &st) != 0) {
    return errnoError(errno, absl::StrCat("stat ", files.power.string()));
  }
  const absl::Time modified = absl::TimeFromTimespec(st.st_mtim);
  GameLogParser parser = newGameLogParser([modified] { return modified; }, zone);
  // A launch folder's name dates the log; a log without one is dated by its last write,
  // counting midnights back.
  parser.setLaunch(gamelog::logStart(files.power, zone));

  // Old logs are finished files: read whole, their last line counts even without its "\n".
  const gamelog::LogReadOptions whole{.finished = true};
  gamelog::LogPosition power;
  absl::Status read = gamelog::readLogIncrement(
      files.power, power, [&parser](std::string_view line) { parser.feedPower(line); }, stop,
      whole);
  if (!read.ok()) return read;
  if (files.screen) {
    gamelog::LogPosition screen;
    read = gamelog::readLogIncrement(
        *files.screen, screen, [&parser](std::string_view line) { parser.feedScreen(line); }, stop,
        whole);
    if (!read.ok()) return read;
  }
  return parser.take();
}

}  // namespace mirkle

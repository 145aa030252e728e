#include "gamelog/log_start.h"

#include <sys/stat.h>

#include "gamelog/log_increment.h"
#include "gamelog/logdir.h"
#include "gamelog/parser.h"

namespace mirkle::gamelog {

std::optional<absl::CivilSecond> logStartFromModification(const std::filesystem::path& log,
                                                          absl::TimeZone zone) {
  struct stat st {};
  if (::stat(log.c_str(), &st) != 0) return std::nullopt;
  std::optional<absl::Duration> first;
  absl::Duration last;
  int midnights = 0;
  LogPosition at;
  const absl::Status read =
      readLogIncrement(log, at,
                       [&](std::string_view line) {
                         const std::optional<ParsedLogLine> parsed = parseLogLine(line);
                         if (!parsed) return;
                         if (!first) {
                           first = parsed->timeOfDay;
                         } else if (parsed->timeOfDay < last - absl::Hours(1)) {
                           ++midnights;
                         }
                         last = parsed->timeOfDay;
                       },
                       nullptr, {.finished = true});
  if (!read.ok() || !first) return std::nullopt;
  const absl::CivilSecond modified = absl::ToCivilSecond(absl::TimeFromTimespec(st.st_mtim), zone);
  absl::CivilDay lastDay(modified);
  // A last line later in the day than the modification was written the day before.
  if (last > (modified - absl::CivilSecond(lastDay)) * absl::Seconds(1) + kLogClockSkew) {
    lastDay -= 1;
  }
  return absl::CivilSecond(lastDay - midnights) + absl::ToInt64Seconds(*first);
}

std::optional<absl::CivilSecond> logStart(const std::filesystem::path& log, absl::TimeZone zone) {
  if (std::optional<absl::CivilSecond> launch = launchTimeOf(log)) return launch;
  return logStartFromModification(log, zone);
}

}  // namespace mirkle::gamelog

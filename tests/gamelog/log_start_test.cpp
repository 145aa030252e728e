/*
 * Checks how logStart finds the moment a game log began. The test writes small logs whose lines
 * carry a time of day but no date, sets each file's last write time, and expects the date to be
 * worked out from the two. It then tries a missing file and a log path inside a launch folder.
 */
#include "gamelog/log_start.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace mirkle::gamelog {
namespace {

namespace fs = std::filesystem;

// A log without a launch folder is dated back from its last write, one day per midnight in it.
TEST(LogStart, CountsMidnightsBackFromTheLastWrite) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("log-start-" + std::to_string(::getpid()));
  fs::create_directories(dir / "Logs");
  const absl::TimeZone utc = absl::UTCTimeZone();
  struct Case {
    const char* name;
    std::vector<std::string> stamps;
    absl::CivilSecond modified;
    absl::CivilSecond start;
  };
  // A stamp smaller than the one before it marks a midnight. The three-day row falls twice, 22:00
  // to 09:00 and 21:00 to 08:00, so a last write on March 3 gives a start on March 1. In the last
  // row 23:00 is later than the 09:00 write, so that line belongs to the day before.
  const std::vector<Case> cases = {
      {"one evening",
       {"20:00:00", "21:30:00"},
       absl::CivilSecond(2026, 3, 1, 21, 31, 0),
       absl::CivilSecond(2026, 3, 1, 20, 0, 0)},
      {"across one midnight",
       {"23:50:00", "00:10:00"},
       absl::CivilSecond(2026, 3, 2, 0, 15, 0),
       absl::CivilSecond(2026, 3, 1, 23, 50, 0)},
      {"three days open",
       {"10:00:00", "22:00:00", "09:00:00", "21:00:00", "08:00:00"},
       absl::CivilSecond(2026, 3, 3, 8, 5, 0),
       absl::CivilSecond(2026, 3, 1, 10, 0, 0)},
      {"written the evening before it was last touched",
       {"22:00:00", "23:00:00"},
       absl::CivilSecond(2026, 3, 2, 9, 0, 0),
       absl::CivilSecond(2026, 3, 1, 22, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path log = dir / "Logs/Power.log";
    {
      std::ofstream out(log, std::ios::trunc);
      for (const std::string& s : c.stamps) out << "D " << s << ".0000000 GameState.X() - y\n";
    }
    const auto mtime = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(
        std::chrono::seconds(absl::ToUnixSeconds(absl::FromCivil(c.modified, utc)))));
    // Set only after the inner block has closed the stream, since flushing the text would move the
    // write time to now.
    fs::last_write_time(log, mtime);
    EXPECT_EQ(logStart(log, utc), c.start);
  }
  EXPECT_EQ(logStart(dir / "missing.log", utc), std::nullopt);
  fs::create_directories(dir / "Logs/Hearthstone_2026_03_05_18_00_00");
  // No Power.log is written here: the folder's name alone gives the start.
  EXPECT_EQ(logStart(dir / "Logs/Hearthstone_2026_03_05_18_00_00/Power.log", utc),
            absl::CivilSecond(2026, 3, 5, 18, 0, 0));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace mirkle::gamelog

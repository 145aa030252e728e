#include "matches/log_backfill.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "matches/merge.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

std::string game(const std::string& name) {
  return test_support::readFixture("logs/bg-converted/" + name + "/Power.log");
}

// Binary mode keeps line ends and NUL bytes as they are. The temporary stream is destroyed at the
// end of the statement, so the text has been flushed to the file before the backfill reads it.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

absl::CivilDay dayOf(const Match& m) { return absl::ToCivilDay(m.start, absl::UTCTimeZone()); }

// Three launch folders with five finished games and one cut short, a folder of NUL bytes and
// one whose Power.log cannot be read: five matches, each on its folder's day, in order; the
// bad folders counted, not the end of the work; a second run adds nothing.
TEST(LogBackfill, ReadsEveryLaunchFolderOldestFirst) {
  test_support::TempDir dir("backfill");
  const fs::path logs = dir.path() / "Logs";
  const std::string aranna = game("battlegrounds_aranna");                       // 13:17
  const std::string kelThuzad = game("battlegrounds_no_opponent_is_KelThuzad");  // 14:54
  const std::string defeated = game("battlegrounds_defeated_after_turn_three");  // 17:41
  write(logs / "Hearthstone_2026_03_03_13_00_00/Power.log",
        aranna + kelThuzad.substr(0, kelThuzad.size() / 2) + defeated);
  write(logs / "Hearthstone_2026_03_01_13_00_00/Power.log", aranna + kelThuzad);
  write(logs / "Hearthstone_2026_03_02_17_30_00/Power.log", defeated);
  write(logs / "Hearthstone_2026_03_04_10_00_00/Power.log", std::string(1 << 16, '\0'));
  fs::create_directories(logs / "Hearthstone_2026_03_05_10_00_00/Power.log");
  fs::create_directories(logs / "Hearthstone_2026_03_06_10_00_00");  // no logs at all

  std::vector<std::pair<int, int>> progress;
  const BackfillReport report = backfillGameLogs(
      logs, absl::UTCTimeZone(), [&](int done, int total) { progress.emplace_back(done, total); });
  EXPECT_EQ(report.folders, 5);
  EXPECT_EQ(report.skipped, 1);
  ASSERT_EQ(progress.size(), 5u);
  EXPECT_EQ(progress.back(), std::make_pair(5, 5));

  ASSERT_EQ(report.matches.size(), 5u);
  const std::vector<absl::CivilDay> days = {absl::CivilDay(2026, 3, 1), absl::CivilDay(2026, 3, 1),
                                            absl::CivilDay(2026, 3, 2), absl::CivilDay(2026, 3, 3),
                                            absl::CivilDay(2026, 3, 3)};
  for (size_t i = 0; i < days.size(); ++i) EXPECT_EQ(dayOf(report.matches[i]), days[i]) << i;

  const BackfillReport again = backfillGameLogs(logs, absl::UTCTimeZone());
  EXPECT_EQ(mergeMatches(report.matches, again.matches).added, 0u);
}

TEST(LogBackfill, StopsBetweenFolders) {
  test_support::TempDir dir("backfill_stop");
  const fs::path logs = dir.path() / "Logs";
  write(logs / "Hearthstone_2026_03_01_13_00_00/Power.log", game("battlegrounds_aranna"));
  write(logs / "Hearthstone_2026_03_02_13_00_00/Power.log", game("battlegrounds_aranna"));
  std::stop_source stop;
  const BackfillReport report = backfillGameLogs(
      logs, absl::UTCTimeZone(), [&](int, int) { stop.request_stop(); }, stop.get_token());
  EXPECT_EQ(report.folders, 1);
  EXPECT_EQ(report.matches.size(), 1u);
}

}  // namespace
}  // namespace mirkle

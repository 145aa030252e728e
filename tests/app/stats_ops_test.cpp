#include "app/stats_ops.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "absl/time/clock.h"
#include "locales/catalog.h"
#include "support/callback_host.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

TEST(StatsOps, RangeChangeIsSavedResetsThePageAndRebuilds) {
  locales::setCurrentLanguage("en");
  const fs::path dir = fs::path(::testing::TempDir()) / ("stats_ops_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  App a = newApp(Settings{});
  a.settingsPath = dir / "settings.json";
  Match recent;
  recent.start = absl::Now() - absl::Hours(24 * 10);
  recent.heroID = "TB_BaconShop_HERO_01";
  recent.place = 2;
  a.importedMatches = {recent};
  a.statsPage.pos.statSel = 3;
  a.statsPage.pos.statsMatchPage = 2;

  refreshStats(a);
  ASSERT_TRUE(a.statsPage.snapshot.has_value());
  EXPECT_EQ(a.statsPage.snapshot->tiles[0].value, "1");  // ten days ago is inside 30 days

  setStatsRange(a, 0);
  EXPECT_EQ(a.statsPage.rangeDays, 7);
  EXPECT_EQ(loadSettings(a.settingsPath).StatsRangeDays, 7);
  EXPECT_EQ(a.statsPage.pos.statSel, -1);
  EXPECT_EQ(a.statsPage.pos.statsMatchPage, 0);
  EXPECT_EQ(a.statsPage.snapshot->windowDays, 7);
  EXPECT_EQ(a.statsPage.snapshot->tiles[0].value, "0");

  a.importedMatches.clear();
  refreshStats(a);
  EXPECT_FALSE(a.statsPage.snapshot.has_value());
  fs::remove_all(dir);
}

TEST(StatsOps, TheWindowMovesOnAtMidnight) {
  locales::setCurrentLanguage("en");
  App a = newApp(Settings{});
  a.statsPage.rangeDays = 7;
  std::vector<absl::Duration> redraws;
  test_support::CallbackHost host;
  host.onRedrawAfter = [&](absl::Duration d) { redraws.push_back(d); };
  a.host = &host;
  Match m;
  m.start = absl::Now() - absl::Hours(24 * 5 + 12);
  m.heroID = "TB_BaconShop_HERO_01";
  m.place = 1;
  a.importedMatches = {m};

  refreshStats(a);
  EXPECT_EQ(a.statsPage.snapshot->tiles[0].value, "1");
  // A frame is asked for just after the coming midnight.
  ASSERT_EQ(redraws.size(), 1u);
  EXPECT_GT(redraws[0], absl::ZeroDuration());
  EXPECT_LE(redraws[0], absl::Hours(25) + absl::Seconds(1));

  const uint64_t version = a.statsPage.version;
  EXPECT_FALSE(rollStatsAtMidnight(a, absl::Now()));
  EXPECT_EQ(a.statsPage.version, version);
  // Three days on, the match has left the seven days.
  EXPECT_TRUE(rollStatsAtMidnight(a, absl::Now() + absl::Hours(72)));
  EXPECT_EQ(a.statsPage.snapshot->tiles[0].value, "0");
  EXPECT_GT(a.statsPage.version, version);
}

}  // namespace
}  // namespace mirkle

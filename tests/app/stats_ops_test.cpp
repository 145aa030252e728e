#include "app/stats_ops.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "absl/time/clock.h"
#include "locales/catalog.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

TEST(StatsOps, RangeChangeIsSavedResetsThePageAndRebuilds) {
  locales::setCurrentLanguage("en");
  const fs::path dir = fs::path(::testing::TempDir()) / ("stats_ops_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  app a = newApp(Settings{});
  a.settingsPath = dir / "settings.json";
  bgMatch recent;
  recent.start = absl::Now() - absl::Hours(24 * 10);
  recent.heroID = "TB_BaconShop_HERO_01";
  recent.place = 2;
  a.importedMatches = {recent};
  a.statSel = 3;
  a.statsMatchPage = 2;

  refreshStats(a);
  ASSERT_TRUE(a.stats.has_value());
  EXPECT_EQ(a.stats->cards[0].value, "1");  // ten days ago is inside 30 days

  setStatsRange(a, 0);
  EXPECT_EQ(a.statsRangeDays, 7);
  EXPECT_EQ(loadSettings(a.settingsPath).StatsRangeDays, 7);
  EXPECT_EQ(a.statSel, -1);
  EXPECT_EQ(a.statsMatchPage, 0);
  EXPECT_EQ(a.stats->windowDays, 7);
  EXPECT_EQ(a.stats->cards[0].value, "0");

  a.importedMatches.clear();
  refreshStats(a);
  EXPECT_FALSE(a.stats.has_value());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace mirkle

#include "stats/stats.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "absl/time/civil_time.h"
#include "locales/catalog.h"

namespace mirkle {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatEq;
using ::testing::IsEmpty;

// A zone that cannot be loaded fails the test but does not stop it; the caller then goes on with
// UTC.
absl::TimeZone zoneNamed(const std::string& name) {
  absl::TimeZone tz;
  EXPECT_TRUE(absl::LoadTimeZone(name, &tz)) << name;
  return tz;
}

const absl::TimeZone kUTC = absl::UTCTimeZone();

// The default hour is noon, which keeps a match well away from the day borders unless a test asks
// for them.
absl::Time at(absl::TimeZone tz, int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
  return absl::FromCivil(absl::CivilSecond(y, mo, d, h, mi, s), tz);
}

Match match(absl::Time start, const std::string& hero, int place) {
  Match m;
  m.start = start;
  m.heroID = hero;
  m.place = place;
  return m;
}

// A snapshot in English with no card data and the default 30-day window.
StatsSnapshot build(const std::vector<Match>& matches, absl::Time now, int days = 30,
                    absl::TimeZone tz = kUTC, const std::vector<Hero>& heroes = {},
                    const std::map<std::string, std::string>& skins = {},
                    const std::vector<Minion>& pool = {}) {
  return buildStatsSnapshot({.matches = matches,
                             .pool = pool,
                             .heroes = heroes,
                             .skinDbfs = &skins,
                             .now = now,
                             .zone = tz,
                             .days = days,
                             .language = "en"});
}

std::vector<std::string> values(const StatsSnapshot& s) {
  std::vector<std::string> out;
  for (const FigureTile& c : s.tiles) out.push_back(c.value);
  return out;
}

std::vector<std::string> feet(const StatsSnapshot& s) {
  std::vector<std::string> out;
  for (const FigureTile& c : s.tiles) out.push_back(c.foot);
  return out;
}

std::vector<std::string> trendLabels(const StatsSnapshot& s) {
  std::vector<std::string> out;
  for (const PlacePoint& p : s.placeTrend) out.push_back(p.label);
  return out;
}

std::vector<std::string> heroIDs(const std::vector<HeroStat>& heroes) {
  std::vector<std::string> out;
  for (const HeroStat& h : heroes) out.push_back(h.id);
  return out;
}

std::vector<std::string> recentTimes(const StatsSnapshot& s) {
  std::vector<std::string> out;
  for (const RecentMatch& r : s.matches) out.push_back(r.time);
  return out;
}

// -999 guards against a comma right after the sign. The smallest int64 has no positive
// counterpart, so simply negating it would overflow.
TEST(FormatInt, GroupsThousandsWithCommas) {
  const struct {
    int64_t n;
    const char* want;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {-1000, "-1,000"},
      {-999, "-999"},
      {123456, "123,456"},
      {1234567, "1,234,567"},
      {std::numeric_limits<int64_t>::max(), "9,223,372,036,854,775,807"},
      {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatInt(c.n), c.want) << c.n;
}

// Expected indexes from the FNV-1a reference values: "" hashes to 2166136261 (index 1), "a" to
// 0xe40c292c (index 4), "b" to 0xe70c31e5 (index 1).
TEST(HeroGradIndex, IsTheFnv1aHashModuloTwelve) {
  EXPECT_EQ(heroGradIndex(""), 1);
  EXPECT_EQ(heroGradIndex("a"), 4);
  EXPECT_EQ(heroGradIndex("b"), 1);
  EXPECT_EQ(heroGradIndex("BG20_HERO_101"), 6);
}

// The sizes are 7, 30 and 90 days. Anything else falls back to the middle one: an unknown size
// gets index 1, and an index outside the table gives 30 days.
TEST(StatsRange, TableIndexAndStoredSizes) {
  EXPECT_EQ(statsRangeIndex(7), 0);
  EXPECT_EQ(statsRangeIndex(90), 2);
  EXPECT_EQ(statsRangeIndex(45), 1);
  EXPECT_EQ(statsRangeDays(0), 7);
  EXPECT_EQ(statsRangeDays(2), 90);
  EXPECT_EQ(statsRangeDays(3), 30);
  EXPECT_EQ(statsRangeDays(-1), 30);
  EXPECT_EQ(sanitizeStatsRange(90), 90);
  EXPECT_EQ(sanitizeStatsRange(14), 30);
  EXPECT_EQ(sanitizeStatsRange(0), 30);
}

// Only 7 and 30 days have names of their own; other sizes, whether in the table or not, share the
// general wording.
TEST(PrevWindowLabel, NamesTheWindowBySize) {
  EXPECT_EQ(prevWindowLabel(7, "en"), "last week");
  EXPECT_EQ(prevWindowLabel(30, "en"), "last month");
  EXPECT_EQ(prevWindowLabel(90, "en"), "previous period");
  EXPECT_EQ(prevWindowLabel(14, "en"), "previous period");
}

TEST(BuildStatsSnapshot, CardsPlacesHeroesAndRecentMatches) {
  const absl::Time now = at(kUTC, 2026, 12, 10, 18);
  Match duos = match(at(kUTC, 2026, 12, 9, 20, 5), "A", 3);
  duos.duos = true;
  const std::vector<Match> matches = {
      match(at(kUTC, 2026, 9, 1), "A", 1),   // long before both windows: all-time only
      match(at(kUTC, 2026, 12, 1), "B", 1),  // in the window from here on
      match(at(kUTC, 2026, 12, 1, 15), "A", 6), duos, match(at(kUTC, 2026, 12, 10, 9, 5), "B", 8),
  };
  const StatsSnapshot s = build(matches, now);
  EXPECT_EQ(s.windowDays, 30);
  EXPECT_EQ(s.updated, now);
  EXPECT_EQ(values(s), (std::vector<std::string>{"4", "4.5", "1", "2"}));
  EXPECT_EQ(feet(s), (std::vector<std::string>{"5 games all-time", "Avg 3.8 all-time",
                                               "2 times all-time", "3 times all-time"}));
  EXPECT_EQ(s.tiles[1].unit, "/ 8");
  EXPECT_EQ(s.tiles[0].label, "Games");
  EXPECT_EQ(s.tiles[3].label, "Top 4");
  std::vector<StatFigure> figures;
  for (const FigureTile& c : s.tiles) figures.push_back(c.figure);
  EXPECT_EQ(figures, (std::vector<StatFigure>{StatFigure::Games, StatFigure::AvgPlace,
                                              StatFigure::Wins, StatFigure::Top4}));
  EXPECT_EQ(s.places, (std::array<int, 8>{1, 0, 1, 0, 0, 1, 0, 1}));
  EXPECT_EQ(s.placedCount, 4);
  EXPECT_EQ(s.player.activeDays, 3);
  EXPECT_EQ(s.player.battletag, "Unknown Player");
  EXPECT_EQ(s.player.rankLabel, "Battlegrounds");

  ASSERT_EQ(s.placeTrend.size(), 3u);
  EXPECT_EQ(s.placeTrend[0], (PlacePoint{"12/1", 3.5, 2}));
  EXPECT_EQ(s.placeTrend[1], (PlacePoint{"12/9", 3.0, 1}));
  EXPECT_EQ(s.placeTrend[2], (PlacePoint{"12/10", 8.0, 1}));

  ASSERT_EQ(s.heroes.size(), 2u);
  EXPECT_EQ(s.heroes[0].games, 2);
  EXPECT_EQ(s.heroes[1].games, 2);
  const HeroStat a = statHeroByID(&s, "A", "en");
  EXPECT_EQ(a.avg, 4.5);
  EXPECT_EQ(a.wins, 0);
  EXPECT_EQ(a.top4, 1);  // the Duos third place
  EXPECT_EQ(a.name, "Unknown Hero");
  EXPECT_EQ(a.grad, heroGradIndex("A"));
  EXPECT_EQ(statHeroByID(&s, "B", "en").wins, 1);

  EXPECT_EQ(recentTimes(s),
            (std::vector<std::string>{"12-10 09:05", "12-09 20:05", "12-01 15:00", "12-01 12:00"}));
  EXPECT_EQ(s.matches[1].mode, MatchMode::Duos);
  EXPECT_EQ(s.matches[0].mode, MatchMode::Solo);
  EXPECT_EQ(s.matches[0].place, 8);
}

// Window averages of exactly 4.10 (41 / 10) against previous windows of 4.14, 4.20 and 4.00.
TEST(BuildStatsSnapshot, AveragePlaceFootComparesWithThePreviousWindow) {
  const absl::Time now = at(kUTC, 2026, 12, 31, 23);
  auto withPrevious = [&](int days, const std::vector<int>& previous) {
    std::vector<Match> list;
    const absl::Time prevDay = now - absl::Hours(24) * (days + 1);
    for (int p : previous) list.push_back(match(prevDay, "P", p));
    for (int p : {5, 5, 5, 5, 5, 4, 3, 3, 3, 3}) list.push_back(match(now, "W", p));
    return build(list, now, days);
  };
  // 50 placed matches averaging 4.14: 43 fours and 7 fives.
  std::vector<int> p414(43, 4);
  p414.insert(p414.end(), 7, 5);
  const struct {
    int days;
    std::vector<int> previous;
    const char* foot;
    FootTrend trend;
  } cases[] = {
      {30, p414, "Flat vs last month", FootTrend::Neutral},
      {30, {4, 4, 4, 5, 4}, "▼ 0.1 vs last month", FootTrend::Better},  // 4.20
      {7, {4}, "▲ 0.1 vs last week", FootTrend::Worse},
      {90, {6, 6}, "▼ 1.9 vs previous period", FootTrend::Better},
      {30, {}, "Avg 4.1 all-time", FootTrend::Neutral},
  };
  for (const auto& c : cases) {
    const StatsSnapshot s = withPrevious(c.days, c.previous);
    EXPECT_EQ(s.tiles[1].value, "4.1");
    EXPECT_EQ(s.tiles[1].foot, c.foot) << c.days << " days";
    EXPECT_EQ(s.tiles[1].footTrend, c.trend) << c.foot;
  }
}

// A friendly match counts as a game and is listed, but nowhere else.
TEST(BuildStatsSnapshot, FriendlyMatchCountsOnlyAsGameAndRecentMatch) {
  const absl::Time now = at(kUTC, 2026, 12, 10);
  Match friendly = match(now - absl::Hours(1), "F", 1);
  friendly.friendly = true;
  const StatsSnapshot s = build({match(now - absl::Hours(50), "A", 5), friendly}, now);
  EXPECT_EQ(values(s), (std::vector<std::string>{"2", "5.0", "0", "0"}));
  EXPECT_EQ(s.tiles[2].foot, "0 times all-time");
  EXPECT_EQ(s.places, (std::array<int, 8>{0, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(heroIDs(s.heroes), (std::vector<std::string>{"A"}));
  EXPECT_EQ(trendLabels(s), (std::vector<std::string>{"12/8"}));
  EXPECT_EQ(s.player.activeDays, 2);
  ASSERT_EQ(s.matches.size(), 2u);
  EXPECT_EQ(s.matches[0].mode, MatchMode::Friendly);
  EXPECT_EQ(s.matches[0].heroID, "F");
  // The friendly win is not in the hero's history, and its hero has no entry.
  EXPECT_THAT(heroHistoryMatches(&s, "F"), IsEmpty());
  EXPECT_EQ(statHeroByID(&s, "F", "en").games, 0);
}

TEST(BuildStatsSnapshot, PlacelessMatchesAddGamesOnlyToKnownHeroes) {
  const absl::Time now = at(kUTC, 2026, 12, 10);
  const StatsSnapshot s =
      build({match(now - absl::Hours(3), "A", 2), match(now - absl::Hours(2), "A", 0),
             match(now - absl::Hours(1), "B", 0)},
            now);
  ASSERT_EQ(heroIDs(s.heroes), (std::vector<std::string>{"A"}));
  EXPECT_EQ(s.heroes[0].games, 2);
  EXPECT_EQ(s.heroes[0].avg, 2.0);
  EXPECT_EQ(s.placedCount, 1);
  EXPECT_EQ(s.tiles[0].value, "3");
  // The history lists the placeless match too.
  const std::vector<RecentMatch> history = heroHistoryMatches(&s, "A");
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].place, 0);
  EXPECT_EQ(history[1].place, 2);
}

TEST(BuildStatsSnapshot, SkinDbfCountsUnderItsBaseHero) {
  const absl::Time now = at(kUTC, 2026, 12, 10);
  const std::vector<Hero> heroes = {Hero{.ID = "BASE", .Name = "Base Hero", .DbfId = 100},
                                    Hero{.ID = "OTHER", .Name = "Other", .DbfId = 200}};
  const std::map<std::string, std::string> skins = {
      {"555", "BASE"}, {"abc", "OTHER"}, {"0", "OTHER"}, {"-7", "OTHER"}, {"12x", "OTHER"}};
  Match skin = match(now - absl::Hours(4), "BASE_SKIN_C", 1);
  skin.heroDbf = 555;
  Match plain = match(now - absl::Hours(3), "BASE", 3);
  plain.heroDbf = 100;
  Match byDbf = match(now - absl::Hours(2), "SOMETHING_ELSE", 4);
  byDbf.heroDbf = 200;  // the database id wins over the card id
  Match unmapped = match(now - absl::Hours(1), "NEW_HERO", 5);
  unmapped.heroDbf = 999;
  const StatsSnapshot s = build({skin, plain, byDbf, unmapped}, now, 30, kUTC, heroes, skins);
  ASSERT_EQ(heroIDs(s.heroes), (std::vector<std::string>{"BASE", "OTHER", "NEW_HERO"}));
  EXPECT_EQ(s.heroes[0].name, "Base Hero");
  EXPECT_EQ(s.heroes[0].games, 2);
  EXPECT_EQ(s.heroes[0].wins, 1);
  EXPECT_EQ(s.heroes[0].avg, 2.0);
  EXPECT_EQ(s.heroes[1].name, "Other");
  EXPECT_EQ(s.heroes[2].name, "Unknown Hero");
  EXPECT_EQ(s.matches.back().heroID, "BASE");  // the recent list names the base hero too
}

TEST(BuildStatsSnapshot, MatchesOnlyBeforeTheWindow) {
  const absl::Time now = at(kUTC, 2026, 12, 10);
  const StatsSnapshot s =
      build({match(at(kUTC, 2026, 1, 5), "A", 1), match(at(kUTC, 2026, 1, 6), "A", 4)}, now, 7);
  EXPECT_EQ(values(s), (std::vector<std::string>{"0", "0.0", "0", "0"}));
  EXPECT_EQ(feet(s), (std::vector<std::string>{"2 games all-time", "Avg 2.5 all-time",
                                               "1 time all-time", "2 times all-time"}));
  for (const FigureTile& c : s.tiles) EXPECT_THAT(c.spark, IsEmpty()) << c.label;
  EXPECT_THAT(s.placeTrend, IsEmpty());
  EXPECT_THAT(s.heroes, IsEmpty());
  EXPECT_THAT(s.matches, IsEmpty());
  EXPECT_EQ(s.placedCount, 0);
  EXPECT_EQ(s.player.activeDays, 0);
}

TEST(BuildStatsSnapshot, EmptyListAndDaysBelowOne) {
  const StatsSnapshot s = build({}, at(kUTC, 2026, 12, 10), 0);
  EXPECT_EQ(s.windowDays, 30);
  EXPECT_EQ(values(s), (std::vector<std::string>{"0", "0.0", "0", "0"}));
  EXPECT_EQ(s.tiles[1].foot, "Avg 0.0 all-time");
  EXPECT_EQ(s.tiles[0].foot, "0 games all-time");
}

// Values no game writes, as a hand-edited backup might hold them: places outside 1..8 count
// as placed for the averages but not in the distribution, and a window of any size is walked
// without overflowing.
TEST(BuildStatsSnapshot, OutlandishPlacesAndWindowSizes) {
  const absl::Time now = at(kUTC, 2026, 12, 10);
  const StatsSnapshot s = build({match(now - absl::Hours(1), "A", 12), match(now, "A", -4),
                                 match(absl::InfiniteFuture(), "A", 1)},
                                now, std::numeric_limits<int>::max());
  EXPECT_EQ(s.windowDays, kMaxStatsWindow);
  EXPECT_EQ(s.placedCount, 1);
  EXPECT_EQ(s.places[0], 1);
  EXPECT_EQ(s.tiles[1].value, "3.0");  // (12 - 4 + 1) / 3
  EXPECT_EQ(s.player.activeDays, 2);
  EXPECT_EQ(s.matches.size(), 3u);
}

TEST(BuildStatsSnapshot, SparklinesNormaliseTheDaysThatHaveMatches) {
  const absl::Time now = at(kUTC, 2026, 12, 10, 20);
  auto day = [](int d, int hour) { return at(kUTC, 2026, 12, d, hour); };
  {
    // Two days with 3 games each: flat at 0.5.
    std::vector<Match> list;
    for (int h : {1, 2, 3}) list.push_back(match(day(5, h), "A", 2));
    for (int h : {1, 2, 3}) list.push_back(match(day(9, h), "A", 2));
    const StatsSnapshot s = build(list, now);
    EXPECT_THAT(s.tiles[0].spark, ElementsAre(0.5f, 0.5f));
  }
  {
    // One day only: no sparkline.
    const StatsSnapshot s = build({match(day(9, 1), "A", 1), match(day(9, 2), "A", 1)}, now);
    EXPECT_THAT(s.tiles[0].spark, IsEmpty());
    EXPECT_THAT(s.tiles[2].spark, IsEmpty());
  }
  {
    // Games 1, 3, 2, the friendly match counted as a game.
    Match friendly = match(day(8, 1), "A", 0);
    friendly.friendly = true;
    const std::vector<Match> list = {match(day(6, 1), "A", 1),  friendly,
                                     match(day(8, 2), "A", 7),  match(day(8, 3), "A", 5),
                                     match(day(10, 1), "A", 2), match(day(10, 2), "A", 4)};
    const StatsSnapshot s = build(list, now);
    EXPECT_THAT(s.tiles[0].spark, ElementsAre(0.0f, 1.0f, 0.5f));
    // Averages 1, 6, 3 → values -1, -6, -3.
    EXPECT_THAT(s.tiles[1].spark, ElementsAre(1.0f, 0.0f, FloatEq(0.6f)));
    EXPECT_THAT(s.tiles[2].spark, ElementsAre(1.0f, 0.0f, 0.0f));
    EXPECT_THAT(s.tiles[3].spark, ElementsAre(0.5f, 0.0f, 1.0f));
  }
  {
    // A day of only a friendly match has the average value 0, above any placed day's.
    Match friendly = match(day(5, 1), "A", 2);
    friendly.friendly = true;
    const StatsSnapshot s = build({friendly, match(day(6, 1), "A", 4)}, now);
    EXPECT_THAT(s.tiles[1].spark, ElementsAre(1.0f, 0.0f));
  }
}

// The window is made of calendar days in the given zone: at New York's spring-forward
// (2026-03-08, a 23-hour day) and Berlin's (2026-03-29), a window boundary and the day of a
// match are still midnights, and the times shown are local.
TEST(BuildStatsSnapshot, CalendarDaysFollowTheZoneAcrossMidnightAndDaylightSaving) {
  const struct {
    const char* zone;
    int month;
    int dstDay;
  } zones[] = {{"America/New_York", 3, 8}, {"Europe/Berlin", 3, 29}, {"Asia/Shanghai", 3, 8}};
  for (const auto& z : zones) {
    SCOPED_TRACE(z.zone);
    const absl::TimeZone tz = zoneNamed(z.zone);
    const int d = z.dstDay;
    // Now is early on the day after the change; a 2-day window starts at midnight of the
    // change day.
    const absl::Time now = at(tz, 2026, z.month, d + 1, 0, 30);
    const std::vector<Match> list = {
        match(at(tz, 2026, z.month, d - 1, 23, 59, 59), "A", 8),  // previous window
        match(at(tz, 2026, z.month, d, 0, 0, 0), "A", 1),
        match(at(tz, 2026, z.month, d, 23, 30), "A", 3),  // after the change
        match(at(tz, 2026, z.month, d + 1, 0, 10), "A", 2),
    };
    const StatsSnapshot s = build(list, now, 2, tz);
    const std::string day = std::to_string(z.month) + "/" + std::to_string(d);
    const std::string next = std::to_string(z.month) + "/" + std::to_string(d + 1);
    EXPECT_EQ(trendLabels(s), (std::vector<std::string>{day, next}));
    ASSERT_EQ(s.placeTrend.size(), 2u);
    EXPECT_EQ(s.placeTrend[0].games, 2);
    EXPECT_EQ(s.placeTrend[0].avg, 2.0);
    EXPECT_EQ(s.tiles[0].value, "3");
    EXPECT_EQ(s.tiles[1].foot, "▼ 6.0 vs previous period");  // 2.0 against the 8
    EXPECT_EQ(s.player.activeDays, 2);
    const std::string mm = "03-";
    const std::string dd = (d < 10 ? "0" : "") + std::to_string(d);
    const std::string dn = (d + 1 < 10 ? "0" : "") + std::to_string(d + 1);
    EXPECT_EQ(recentTimes(s), (std::vector<std::string>{mm + dn + " 00:10", mm + dd + " 23:30",
                                                        mm + dd + " 00:00"}));
  }
}

// An imported match keeps the offset its file gave it, and counts on its own calendar day.
TEST(BuildStatsSnapshot, ImportedMatchCountsOnTheDayOfItsOwnOffset) {
  const absl::TimeZone berlin = zoneNamed("Europe/Berlin");
  Match imported = match(at(berlin, 2026, 3, 1, 18, 0), "A", 2);  // 3/2 01:00 at +08:00
  imported.startOffset = 8 * 3600;
  const Match local = match(at(berlin, 2026, 3, 1, 19, 0), "A", 4);
  const StatsSnapshot s = build({imported, local}, at(berlin, 2026, 3, 5), 7, berlin);
  EXPECT_EQ(trendLabels(s), (std::vector<std::string>{"3/1", "3/2"}));
  EXPECT_EQ(recentTimes(s), (std::vector<std::string>{"03-01 19:00", "03-02 01:00"}));
}

TEST(BuildStatsSnapshot, StartsAfterNowCountInTheWindow) {
  const absl::Time now = at(kUTC, 2026, 12, 10);
  const StatsSnapshot s = build({match(at(kUTC, 2026, 12, 12), "A", 1)}, now, 7);
  EXPECT_EQ(s.tiles[2].value, "1");
  EXPECT_EQ(s.player.activeDays, 1);
  EXPECT_THAT(s.placeTrend, IsEmpty());  // the trend stops at today
  EXPECT_EQ(s.matches.size(), 1u);
}

TEST(BuildStatsSnapshot, UnsortedInputIsCountedInStartOrder) {
  const absl::Time now = at(kUTC, 2026, 12, 10, 20);
  Match newest = match(at(kUTC, 2026, 12, 10, 9), "B", 2);
  newest.playerName = "Newest#1";
  Match oldest = match(at(kUTC, 2026, 12, 2), "A", 1);
  oldest.playerName = "Oldest#1";
  const StatsSnapshot s = build({newest, match(at(kUTC, 2026, 12, 5), "C", 0), oldest}, now);
  EXPECT_EQ(recentTimes(s),
            (std::vector<std::string>{"12-10 09:00", "12-05 12:00", "12-02 12:00"}));
  EXPECT_EQ(trendLabels(s), (std::vector<std::string>{"12/2", "12/10"}));
  EXPECT_EQ(s.player.battletag, "Newest#1");
}

TEST(BuildStatsSnapshot, TribesComeFromTheBoardElseFromTheMatch) {
  const absl::Time now = at(kUTC, 2026, 12, 10);
  const std::vector<Minion> pool = {
      Minion{.ID = "M1", .Name = "One", .Races = {"BEAST"}},
      Minion{.ID = "M2", .Name = "Two", .Races = {"MECHANICAL", "BEAST"}},
      Minion{.ID = "_G", .Name = "Odd id", .Races = {"DEMON"}},
      Minion{
          .ID = "M3", .Name = "Three", .Races = {"PIRATE"}, .Golden = GoldenStats{.ID = "GOLD_M3"}},
  };
  Match board = match(now - absl::Hours(2), "A", 1);
  board.boardIDs = {"M2_G", "UNKNOWN", "M1", "_G", "M2", "GOLD_M3"};
  board.tribes = {"MURLOC"};
  Match fallback = match(now - absl::Hours(1), "A", 2);
  fallback.boardIDs = {"UNKNOWN"};
  fallback.tribes = {"MURLOC", "NAGA"};
  const StatsSnapshot s = build({board, fallback}, now, 30, kUTC, {}, {}, pool);
  ASSERT_EQ(s.matches.size(), 2u);
  EXPECT_THAT(s.matches[0].tribes, ElementsAre("MURLOC", "NAGA"));
  // "_G" is two characters long, so it is looked up as it stands.
  // A golden copy named by its own card id counts as its plain card.
  EXPECT_THAT(s.matches[1].tribes, ElementsAre("MECHANICAL", "BEAST", "DEMON", "PIRATE"));
  EXPECT_EQ(s.matches[1].boardIDs, board.boardIDs);
}

TEST(BuildStatsSnapshot, TextsFollowTheLanguage) {
  const absl::Time now = at(kUTC, 2026, 12, 10);
  Match friendly = match(now, "A", 1);
  friendly.friendly = true;
  const StatsSnapshot en = build({friendly}, now);
  const std::vector<Match> list = {friendly};
  const StatsSnapshot ja =
      buildStatsSnapshot({.matches = list, .now = now, .zone = kUTC, .language = "ja"});
  EXPECT_NE(ja.tiles[0].label, en.tiles[0].label);
  EXPECT_EQ(ja.tiles[0].label, locales::formatMessage("ja", "statGames"));
  // The mode is no text: a friendly match stays out of the history in any language.
  EXPECT_EQ(ja.matches.at(0).mode, MatchMode::Friendly);
  EXPECT_THAT(heroHistoryMatches(&ja, "A"), IsEmpty());
}

TEST(StatHeroByID, WithoutASnapshotOrAnEntryItIsUnknown) {
  const HeroStat h = statHeroByID(nullptr, "X_HERO", "en");
  EXPECT_EQ(h.id, "X_HERO");
  EXPECT_EQ(h.name, "Unknown Hero");
  EXPECT_EQ(h.games, 0);
  EXPECT_EQ(h.avg, 0);
  EXPECT_EQ(h.grad, heroGradIndex("X_HERO"));
  EXPECT_THAT(heroHistoryMatches(nullptr, "X_HERO"), IsEmpty());
}

Match played(absl::Time start, const std::string& account, const std::string& hero, int place) {
  Match m = match(start, hero, place);
  m.account = account;
  m.playerName = account;
  return m;
}

TEST(Accounts, MostRecentFirstAndEachOnce) {
  const absl::Time t = at(kUTC, 2026, 12, 1);
  const std::vector<Match> list = {
      played(t, "Old#1", "A", 1), played(t + absl::Hours(2), "New#2", "A", 1),
      played(t + absl::Hours(1), "Old#1", "A", 1), played(t + absl::Hours(3), "", "A", 1)};
  EXPECT_EQ(accountList(list), (std::vector<std::string>{"New#2", "Old#1"}));
  EXPECT_THAT(accountList({}), IsEmpty());
}

TEST(ComputeStatsRefresh, TwoAccountsFilterEachOtherOut) {
  const absl::Time now = at(kUTC, 2026, 12, 10);
  const std::vector<Match> list = {
      played(now - absl::Hours(5), "Main#1", "A", 1),
      played(now - absl::Hours(4), "Alt#2", "B", 8),
      played(now - absl::Hours(3), "", "C", 4),
      played(now - absl::Hours(2), "Main#1", "A", 3),
  };
  StatsSources src{.matches = &list, .now = now, .zone = kUTC, .language = "en"};

  const StatsRefresh first = computeStatsRefresh(src);
  EXPECT_EQ(first.accounts, (std::vector<std::string>{"Main#1", "Alt#2"}));
  EXPECT_EQ(first.account, "Main#1");
  ASSERT_TRUE(first.stats.has_value());
  EXPECT_EQ(values(*first.stats), (std::vector<std::string>{"2", "2.0", "1", "2"}));
  EXPECT_EQ(heroIDs(first.stats->heroes), (std::vector<std::string>{"A"}));
  EXPECT_EQ(first.stats->player.battletag, "Main#1");

  src.account = "Alt#2";
  const StatsRefresh alt = computeStatsRefresh(src);
  EXPECT_EQ(alt.account, "Alt#2");
  EXPECT_EQ(values(*alt.stats), (std::vector<std::string>{"1", "8.0", "0", "0"}));
  EXPECT_EQ(heroIDs(alt.stats->heroes), (std::vector<std::string>{"B"}));
  EXPECT_EQ(alt.stats->player.battletag, "Alt#2");

  src.account = "Gone#3";  // no longer among the accounts: the most recent one is chosen
  EXPECT_EQ(computeStatsRefresh(src).account, "Main#1");
}

TEST(ComputeStatsRefresh, OneAccountKeepsMatchesWithoutAccount) {
  const absl::Time now = at(kUTC, 2026, 12, 10);
  std::vector<Match> list = {played(now - absl::Hours(3), "", "C", 4),
                             played(now - absl::Hours(2), "Main#1", "A", 3)};
  list[0].playerName = "Named#9";
  StatsSources src{.matches = &list, .rangeDays = 0, .now = now, .zone = kUTC, .language = "en"};
  const StatsRefresh r = computeStatsRefresh(src);
  EXPECT_EQ(r.accounts, (std::vector<std::string>{"Main#1"}));
  ASSERT_TRUE(r.stats.has_value());
  EXPECT_EQ(r.stats->tiles[0].value, "2");
  EXPECT_EQ(r.stats->windowDays, 30);
  EXPECT_EQ(r.stats->player.battletag, "Main#1");

  // No accounts at all: the newest player name stays the battle tag.
  list[1].account = "";
  const StatsRefresh none = computeStatsRefresh(src);
  EXPECT_THAT(none.accounts, IsEmpty());
  EXPECT_EQ(none.stats->player.battletag, "Main#1");
  EXPECT_EQ(none.stats->tiles[0].value, "2");
}

TEST(ComputeStatsRefresh, NoMatchesNoSnapshot) {
  const std::vector<Match> none;
  StatsSources src{.matches = &none, .account = "Main#1", .now = at(kUTC, 2026, 12, 10)};
  const StatsRefresh r = computeStatsRefresh(src);
  EXPECT_FALSE(r.stats.has_value());
  EXPECT_THAT(r.accounts, IsEmpty());
  EXPECT_EQ(r.account, "");
}

TEST(ComputeStatsRefresh, ArchiveHeroesAndSkinsWinOverThePlainList) {
  const absl::Time now = at(kUTC, 2026, 12, 10);
  Match skin = match(now, "BASE_SKIN", 2);
  skin.heroDbf = 42;
  const std::vector<Match> list = {skin};
  const std::vector<Hero> plain = {Hero{.ID = "BASE", .Name = "Plain name", .DbfId = 1}};
  HeroArchive archive{.Heroes = {Hero{.ID = "BASE", .Name = "Archive name", .DbfId = 1}},
                      .SkinDbfs = {{"42", "BASE"}}};
  StatsSources src{.matches = &list,
                   .heroes = &plain,
                   .archive = &archive,
                   .now = now,
                   .zone = kUTC,
                   .language = "en"};
  StatsRefresh r = computeStatsRefresh(src);
  ASSERT_EQ(r.stats->heroes.size(), 1u);
  EXPECT_EQ(r.stats->heroes[0].id, "BASE");
  EXPECT_EQ(r.stats->heroes[0].name, "Archive name");

  archive.Heroes.clear();  // an archive without heroes: names from the plain list
  r = computeStatsRefresh(src);
  EXPECT_EQ(r.stats->heroes[0].name, "Plain name");
  EXPECT_EQ(r.stats->heroes[0].id, "BASE");
}

}  // namespace
}  // namespace mirkle

// The snapshot from one tally of the matches: each panel of the page by its own builder.

#include <algorithm>
#include <cstdio>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "locales/catalog.h"
#include "stats/board_stats.h"
#include "stats/match_records.h"
#include "stats/snapshot.h"
#include "stats/stats.h"
#include "stats/tally.h"

namespace mirkle {
namespace {

using locales::formatMessage;

// The values of each card's sparkline, one per day with a match, oldest first; by StatFigure.
using SparkValues = std::array<std::vector<double>, 4>;

std::string oneDecimal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string dayLabel(absl::CivilDay day) {
  return std::to_string(day.month()) + "/" + std::to_string(day.day());
}

// (v − min) / (max − min) per value; 0.5 each when all are equal; nothing below two values.
std::vector<float> normalizeSpark(const std::vector<double>& values) {
  if (values.size() < 2) return {};
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  const double min = *lo;
  const double span = *hi - min;
  std::vector<float> out;
  out.reserve(values.size());
  for (double v : values) out.push_back(span == 0 ? 0.5f : static_cast<float>((v - min) / span));
  return out;
}

StatPlayer playerBanner(const StatsTally& t, std::string_view language) {
  StatPlayer p{.battletag = t.playerName.empty() ? formatMessage(language, "unknownPlayer")
                                                 : std::string(t.playerName),
               .rankLabel = formatMessage(language, "labelBattlegrounds")};
  for (const DayAgg& day : t.byDay) p.activeDays += day.games > 0;
  p.activeDays += t.futureDays;
  return p;
}

// The trend has the days with a placed match; the sparklines every day with a match, where a
// day of friendly matches only has the average 0.
std::vector<PlacePoint> trendAndSparks(const StatsTally& t, SparkValues& sparks) {
  std::vector<PlacePoint> trend;
  for (size_t i = 0; i < t.byDay.size(); ++i) {
    const DayAgg& day = t.byDay[i];
    if (day.games == 0) continue;
    const double avg = day.placed.avg();
    if (day.placed.count > 0) {
      trend.push_back(
          PlacePoint{dayLabel(t.firstDay + static_cast<int64_t>(i)), avg, day.placed.count});
    }
    sparks[static_cast<size_t>(StatFigure::Games)].push_back(day.games);
    sparks[static_cast<size_t>(StatFigure::AvgPlace)].push_back(-avg);  // up is better
    sparks[static_cast<size_t>(StatFigure::Wins)].push_back(day.placed.wins);
    sparks[static_cast<size_t>(StatFigure::Top4)].push_back(day.placed.top4);
  }
  return trend;
}

void placesDistribution(const StatsTally& t, StatsSnapshot& snap) {
  for (const WindowMatch& w : t.matches) {
    const Match& m = *w.match;
    if (m.friendly || m.place < 1 || m.place > 8) continue;
    ++snap.places[static_cast<size_t>(m.place - 1)];
    ++snap.placedCount;
  }
}

// Against the previous window when both have placed matches, else the all-time average.
void averagePlaceFoot(const StatsTally& t, std::string_view language, FigureTile& card) {
  if (t.window.count == 0 || t.previous.count == 0) {
    card.foot = formatMessage(language, "footAllAvg", {{"avg", oneDecimal(t.allTime.avg())}});
    return;
  }
  const double delta = t.window.avg() - t.previous.avg();
  const std::string window = prevWindowLabel(t.days, language);
  if (delta < -0.05) {
    card.foot = formatMessage(language, "footCompareDown",
                              {{"delta", oneDecimal(-delta)}, {"window", window}});
    card.footTrend = FootTrend::Better;  // a lower place is a better one
  } else if (delta > 0.05) {
    card.foot = formatMessage(language, "footCompareUp",
                              {{"delta", oneDecimal(delta)}, {"window", window}});
    card.footTrend = FootTrend::Worse;
  } else {
    card.foot = formatMessage(language, "footFlat", {{"window", window}});
  }
}

std::vector<FigureTile> figureTiles(const StatsTally& t, const SparkValues& sparks,
                                    std::string_view language) {
  FigureTile games{.figure = StatFigure::Games,
                   .label = formatMessage(language, "statGames"),
                   .value = formatInt(static_cast<int64_t>(t.matches.size())),
                   .foot = formatMessage(language, "footAllGames", {{"count", t.allGames}})};
  FigureTile avg{.figure = StatFigure::AvgPlace,
                 .label = formatMessage(language, "statAvgPlace"),
                 .value = oneDecimal(t.window.avg()),
                 .unit = formatMessage(language, "avgPlaceUnit")};
  averagePlaceFoot(t, language, avg);
  FigureTile wins{
      .figure = StatFigure::Wins,
      .label = formatMessage(language, "statWins"),
      .value = formatInt(t.window.wins),
      .foot = formatMessage(language, "footAllTimes", {{"count", int64_t{t.allTime.wins}}})};
  FigureTile top4{
      .figure = StatFigure::Top4,
      .label = formatMessage(language, "statTop4"),
      .value = formatInt(t.window.top4),
      .foot = formatMessage(language, "footAllTimes", {{"count", int64_t{t.allTime.top4}}})};
  std::vector<FigureTile> tiles = {std::move(games), std::move(avg), std::move(wins),
                                   std::move(top4)};
  for (FigureTile& c : tiles) c.spark = normalizeSpark(sparks[static_cast<size_t>(c.figure)]);
  return tiles;
}

// Most games first; equal counts stay in order of first placed match.
std::vector<HeroStat> heroStats(const StatsTally& t, std::span<const Hero> heroes,
                                std::string_view language) {
  std::vector<HeroStat> out;
  if (t.heroes.empty()) return out;
  absl::flat_hash_map<std::string_view, std::string_view> names;
  names.reserve(heroes.size());
  for (const Hero& h : heroes) names.try_emplace(h.ID, h.Name);
  const std::string unknown = formatMessage(language, "unknownHero");
  out.reserve(t.heroes.size());
  for (const HeroAgg& h : t.heroes) {
    auto name = names.find(h.key);
    out.push_back(HeroStat{.id = std::string(h.key),
                           .name = name != names.end() ? std::string(name->second) : unknown,
                           .games = h.games,
                           .avg = h.placed.avg(),
                           .wins = h.placed.wins,
                           .top4 = h.placed.top4,
                           .grad = heroGradIndex(h.key)});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const HeroStat& a, const HeroStat& b) { return a.games > b.games; });
  return out;
}

}  // namespace

StatsSnapshot buildStatsSnapshot(const SnapshotInputs& in, std::optional<std::string_view> account,
                                 BoardNamer& boards, std::span<const CompPattern> comps) {
  const StatsTally t = countMatches(in, account);
  StatsSnapshot snap;
  snap.windowDays = t.days;
  snap.updated = in.now;
  snap.player = playerBanner(t, in.language);
  SparkValues sparks;
  snap.placeTrend = trendAndSparks(t, sparks);
  placesDistribution(t, snap);
  snap.tiles = figureTiles(t, sparks, in.language);
  snap.heroes = heroStats(t, in.heroes, in.language);
  BoardTally tally(comps.size());
  snap.matches = recentMatches(t, boards, comps, tally);
  BoardTables tables = tally.tables(in.comps, in.language);
  snap.comps = std::move(tables.comps);
  snap.tribes = std::move(tables.tribes);
  for (const RecentMatch& r : snap.matches) {
    snap.boardGames += r.mode != MatchMode::Friendly && !r.boardIDs.empty();
  }
  return snap;
}

StatsSnapshot buildStatsSnapshot(const SnapshotInputs& in) {
  const std::vector<CompPattern> comps = compPatterns(in.comps);
  BoardIndex index(in.boardTribes, in.pool, in.boardMinions, comps);
  BoardNamer boards(index);
  return buildStatsSnapshot(in, std::nullopt, boards, comps);
}

}  // namespace mirkle

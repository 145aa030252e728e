#include "stats/stats.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <numeric>
#include <set>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/strings/string_view.h"
#include "absl/time/civil_time.h"
#include "locales/catalog.h"

namespace mirkle {
namespace {

using locales::formatMessage;

struct dayAgg {
  int games = 0;
  int wins = 0;
  int top4 = 0;
  int64_t sumPlace = 0;
  int placed = 0;
};

struct heroAgg {
  std::string_view key;
  int games = 0;
  int placed = 0;
  int wins = 0;
  int top4 = 0;
  int64_t sumPlace = 0;
};

std::string oneDecimal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

void twoDigits(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + v / 10 % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

// "12-04 09:05" without going through a format string: it runs once per recent match.
std::string minuteLabel(absl::CivilMinute m) {
  std::string out;
  out.reserve(11);
  twoDigits(out, m.month());
  out.push_back('-');
  twoDigits(out, m.day());
  out.push_back(' ');
  twoDigits(out, m.hour());
  out.push_back(':');
  twoDigits(out, m.minute());
  return out;
}

std::string dayLabel(absl::CivilDay day) {
  return std::to_string(day.month()) + "/" + std::to_string(day.day());
}

// Hash keys as abseil's own string view, which abseil hashes with its fast string hash.
absl::string_view hashKey(std::string_view s) { return absl::string_view(s.data(), s.size()); }

// Board ids of golden minions end in "_G"; their tribes are those of the plain card.
std::string_view stripGoldenSuffix(std::string_view id) {
  if (id.size() > 2 && id.ends_with("_G")) id.remove_suffix(2);
  return id;
}

// The tribes of the pool's minions, each tribe key interned once, so that collecting a board's
// tribes in order of first appearance is index work rather than string comparisons.
class poolTribes {
 public:
  explicit poolTribes(const std::vector<Minion>& pool) {
    absl::flat_hash_map<std::string_view, uint32_t> index;
    byID_.reserve(pool.size());
    for (const Minion& mn : pool) {
      const auto begin = static_cast<uint32_t>(list_.size());
      for (const std::string& race : mn.Races) {
        auto [it, added] = index.try_emplace(race, static_cast<uint32_t>(names_.size()));
        if (added) names_.push_back(race);
        list_.push_back(it->second);
      }
      const span tribes{begin, static_cast<uint32_t>(list_.size())};
      byID_.try_emplace(hashKey(mn.ID), tribes);
      // The game names a golden copy by its own card id.
      if (mn.Golden && !mn.Golden->ID.empty()) byID_.try_emplace(hashKey(mn.Golden->ID), tribes);
    }
    seen_.assign(names_.size(), false);
  }

  // The tribes of the board's minions, each once, in order of first appearance. A golden id
  // (its own card id, or the plain one with "_G") counts as its plain card; ids missing from the
  // pool add nothing.
  void ofBoard(const std::vector<std::string>& board, std::vector<uint32_t>& out) {
    out.clear();
    for (const std::string& id : board) {
      auto it = byID_.find(hashKey(stripGoldenSuffix(id)));
      if (it == byID_.end()) continue;
      for (uint32_t i = it->second.begin; i < it->second.end; ++i) {
        if (!seen_[list_[i]]) {
          seen_[list_[i]] = true;
          out.push_back(list_[i]);
        }
      }
    }
    for (uint32_t t : out) seen_[t] = false;
  }

  std::string_view name(uint32_t t) const { return names_[t]; }

 private:
  struct span {
    uint32_t begin = 0;
    uint32_t end = 0;
  };
  std::vector<std::string_view> names_;
  std::vector<uint32_t> list_;
  absl::flat_hash_map<absl::string_view, span> byID_;
  std::vector<bool> seen_;  // all false between calls
};

// A strictly decimal, positive database id; 0 for anything else.
int64_t parseDbf(std::string_view text) {
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v <= 0) return 0;
  return v;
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

// Indices of `matches` ordered by start, oldest first, equal starts in list order. The list
// the application keeps is already sorted, so that case skips the sort.
std::vector<size_t> byStart(const std::vector<bgMatch>& matches) {
  std::vector<size_t> order(matches.size());
  std::iota(order.begin(), order.end(), size_t{0});
  const bool sorted =
      std::is_sorted(matches.begin(), matches.end(),
                     [](const bgMatch& a, const bgMatch& b) { return a.start < b.start; });
  if (!sorted) {
    std::stable_sort(order.begin(), order.end(), [&matches](size_t a, size_t b) {
      return matches[a].start < matches[b].start;
    });
  }
  return order;
}

}  // namespace

statsSnapshot buildStatsSnapshot(const std::vector<bgMatch>& matches,
                                 const std::vector<Minion>& pool, absl::Time now,
                                 absl::TimeZone zone, const std::vector<Hero>& heroes,
                                 const std::map<std::string, std::string>& skinDbfs, int days,
                                 std::string_view language) {
  const int d = days < 1 ? kDefaultStatsRange : std::min(days, kMaxStatsWindow);
  statsSnapshot snap;
  snap.windowDays = d;
  snap.updated = now;

  const std::vector<size_t> order = byStart(matches);

  // Calendar days in `zone`: the window is the d days ending with today, the previous window
  // the d days before it. FromCivil gives the first instant of a day, DST or not.
  const absl::CivilDay today = absl::ToCivilDay(now, zone);
  const absl::CivilDay windowStartDay = today - (d - 1);
  const absl::Time windowStart = absl::FromCivil(windowStartDay, zone);
  const absl::Time prevStart = absl::FromCivil(today - (2 * d - 1), zone);

  // A skin's database id leads to its base hero; an unmapped match keeps its own hero id.
  absl::flat_hash_map<int64_t, std::string_view> heroByDbf;
  absl::flat_hash_map<std::string_view, std::string_view> heroNames;
  heroByDbf.reserve(heroes.size() + skinDbfs.size());
  heroNames.reserve(heroes.size());
  for (const Hero& h : heroes) {
    if (h.DbfId > 0) heroByDbf[h.DbfId] = h.ID;
    heroNames.try_emplace(h.ID, h.Name);
  }
  for (const auto& [dbf, base] : skinDbfs) {
    if (int64_t n = parseDbf(dbf); n > 0) heroByDbf[n] = base;
  }
  auto heroKey = [&heroByDbf](const bgMatch& m) -> std::string_view {
    if (m.heroDbf > 0) {
      if (auto it = heroByDbf.find(m.heroDbf); it != heroByDbf.end()) return it->second;
    }
    return m.heroID;
  };

  // Only the window's days are ever read back (active days, trend, sparklines), so earlier
  // matches need no calendar day. Days up to today are slots of a vector; a start after now
  // only needs to count as an active day.
  std::vector<dayAgg> daysAgg(static_cast<size_t>(d));
  std::set<absl::CivilDay> futureDays;
  // Per window match, in start order: its local time and hero key, reused by every pass.
  std::vector<absl::CivilMinute> windowMinutes;
  std::vector<std::string_view> windowKeys;
  dayAgg afterToday;  // counted, never read
  std::vector<heroAgg> heroAggs;
  absl::flat_hash_map<absl::string_view, size_t> heroIndex;
  int windowGames = 0, windowPlaced = 0, windowWins = 0, windowTop4 = 0;
  int64_t windowSum = 0;
  int allPlaced = 0, allWins = 0, allTop4 = 0;
  int64_t allSum = 0;
  int prevPlaced = 0;
  int64_t prevSum = 0;
  size_t firstInWindow = order.size();

  // A match's calendar day is that of its own zone: the offset its start was written with
  // when it came from a file, else the local zone. Fixed zones are looked up through a locked
  // registry, and an archive holds one or two offsets, so the last one is kept.
  std::optional<int32_t> lastOffset;
  absl::TimeZone lastFixed;
  auto zoneOf = [&](const bgMatch& m) {
    if (!m.startOffset) return zone;
    if (m.startOffset != lastOffset) {
      lastFixed = absl::FixedTimeZone(*m.startOffset);
      lastOffset = m.startOffset;
    }
    return lastFixed;
  };

  for (size_t pos = 0; pos < order.size(); ++pos) {
    const bgMatch& m = matches[order[pos]];
    const bool inWindow = m.start >= windowStart;
    dayAgg* day = nullptr;
    if (inWindow) {
      if (firstInWindow == order.size()) firstInWindow = pos;
      const absl::CivilMinute local = absl::ToCivilMinute(m.start, zoneOf(m));
      windowMinutes.push_back(local);
      windowKeys.push_back(heroKey(m));
      // Days after today are only compared, never subtracted: the day of the infinite future
      // is too far away for a difference in days.
      const absl::CivilDay localDay(local);
      if (localDay <= today) {
        // A clock turned back across midnight can label a start after the window's first
        // instant with the day before; it counts on the window's first day.
        const int64_t slot = std::max<int64_t>(0, localDay - windowStartDay);
        day = &daysAgg[static_cast<size_t>(slot)];
      } else {
        futureDays.insert(localDay);
        day = &afterToday;
      }
      ++day->games;
      ++windowGames;
    }
    if (m.friendly || m.place == 0) continue;
    ++allPlaced;
    allSum += m.place;
    if (m.place == 1) ++allWins;
    if (m.place < 5) ++allTop4;
    if (!inWindow) {
      if (m.start >= prevStart) {
        ++prevPlaced;
        prevSum += m.place;
      }
      continue;
    }
    const bool win = m.place == 1;
    const bool top4 = m.place <= 4;
    day->wins += win;
    day->top4 += top4;
    ++day->placed;
    day->sumPlace += m.place;
    ++windowPlaced;
    windowSum += m.place;
    windowWins += win;
    windowTop4 += top4;
    const std::string_view key = windowKeys.back();
    auto [it, added] = heroIndex.try_emplace(hashKey(key), heroAggs.size());
    if (added) heroAggs.push_back(heroAgg{.key = key});
    heroAgg& h = heroAggs[it->second];
    ++h.games;
    ++h.placed;
    h.sumPlace += m.place;
    h.wins += win;
    h.top4 += top4;
  }
  // Placeless matches count as games of a hero that has placed ones, never as a new hero.
  for (size_t pos = firstInWindow; pos < order.size(); ++pos) {
    const bgMatch& m = matches[order[pos]];
    if (m.friendly || m.place != 0) continue;
    auto it = heroIndex.find(hashKey(windowKeys[pos - firstInWindow]));
    if (it != heroIndex.end()) ++heroAggs[it->second].games;
  }

  // Player.
  snap.player.battletag = formatMessage(language, "unknownPlayer");
  for (size_t pos = order.size(); pos-- > 0;) {
    if (const bgMatch& m = matches[order[pos]]; !m.playerName.empty()) {
      snap.player.battletag = m.playerName;
      break;
    }
  }
  snap.player.rankLabel = formatMessage(language, "labelBattlegrounds");
  for (const dayAgg& agg : daysAgg) snap.player.activeDays += agg.games > 0;
  snap.player.activeDays += static_cast<int>(futureDays.size());

  // Trend and sparklines walk the window's days up to today.
  std::array<std::vector<double>, 4> sparkValues;
  for (absl::CivilDay day = windowStartDay; day <= today; ++day) {
    const dayAgg& a = daysAgg[static_cast<size_t>(day - windowStartDay)];
    if (a.games == 0) continue;
    const double avg = a.placed > 0 ? static_cast<double>(a.sumPlace) / a.placed : 0;
    if (a.placed > 0) snap.placeTrend.push_back(placePoint{dayLabel(day), avg, a.placed});
    sparkValues[0].push_back(a.games);
    sparkValues[1].push_back(-avg);
    sparkValues[2].push_back(a.wins);
    sparkValues[3].push_back(a.top4);
  }

  // Places.
  for (size_t pos = firstInWindow; pos < order.size(); ++pos) {
    const bgMatch& m = matches[order[pos]];
    if (m.friendly || m.place < 1 || m.place > 8) continue;
    ++snap.places[static_cast<size_t>(m.place - 1)];
    ++snap.placedCount;
  }

  // Cards.
  const int64_t allGames = static_cast<int64_t>(matches.size());
  statCard games{.label = formatMessage(language, "statGames"),
                 .value = formatInt(windowGames),
                 .foot = formatMessage(language, "footAllGames", {{"count", allGames}}),
                 .sparkHexDark = "#d4af37",
                 .sparkHexLite = "#b8860b"};
  statCard avg{
      .label = formatMessage(language, "statAvgPlace"),
      .value = windowPlaced > 0 ? oneDecimal(static_cast<double>(windowSum) / windowPlaced) : "0.0",
      .unit = formatMessage(language, "avgPlaceUnit"),
      .sparkHexDark = "#7ee081",
      .sparkHexLite = "#059669"};
  if (windowPlaced == 0 || prevPlaced == 0) {
    const std::string all =
        allPlaced > 0 ? oneDecimal(static_cast<double>(allSum) / allPlaced) : "0.0";
    avg.foot = formatMessage(language, "footAllAvg", {{"avg", all}});
  } else {
    const double delta =
        static_cast<double>(windowSum) / windowPlaced - static_cast<double>(prevSum) / prevPlaced;
    const std::string window = prevWindowLabel(d, language);
    if (delta < -0.05) {
      avg.foot = formatMessage(language, "footCompareDown",
                               {{"delta", oneDecimal(-delta)}, {"window", window}});
      avg.footTone = 1;  // a lower place is a better one
    } else if (delta > 0.05) {
      avg.foot = formatMessage(language, "footCompareUp",
                               {{"delta", oneDecimal(delta)}, {"window", window}});
      avg.footTone = 2;
    } else {
      avg.foot = formatMessage(language, "footFlat", {{"window", window}});
    }
  }
  statCard wins{.label = formatMessage(language, "statWins"),
                .value = formatInt(windowWins),
                .foot = formatMessage(language, "footAllTimes", {{"count", int64_t{allWins}}}),
                .sparkHexDark = "#ffd700",
                .sparkHexLite = "#ca8a04"};
  statCard top4{.label = formatMessage(language, "statTop4"),
                .value = formatInt(windowTop4),
                .foot = formatMessage(language, "footAllTimes", {{"count", int64_t{allTop4}}}),
                .sparkHexDark = "#c2a55a",
                .sparkHexLite = "#a9812f"};
  snap.cards = {std::move(games), std::move(avg), std::move(wins), std::move(top4)};
  for (size_t i = 0; i < snap.cards.size(); ++i)
    snap.cards[i].spark = normalizeSpark(sparkValues[i]);

  // Heroes, most games first; equal counts stay in order of first placed match.
  if (!heroAggs.empty()) {
    const std::string unknown = formatMessage(language, "unknownHero");
    snap.heroes.reserve(heroAggs.size());
    for (const heroAgg& h : heroAggs) {
      auto name = heroNames.find(h.key);
      snap.heroes.push_back(
          heroStat{.id = std::string(h.key),
                   .name = name != heroNames.end() ? std::string(name->second) : unknown,
                   .games = h.games,
                   .avg = h.placed > 0 ? static_cast<double>(h.sumPlace) / h.placed : 0,
                   .wins = h.wins,
                   .top4 = h.top4,
                   .grad = heroGrad(h.key)});
    }
    std::stable_sort(snap.heroes.begin(), snap.heroes.end(),
                     [](const heroStat& a, const heroStat& b) { return a.games > b.games; });
  }

  // Recent matches, newest first.
  if (firstInWindow < order.size()) {
    const std::string friendly = formatMessage(language, "modeFriendly");
    const std::string duos = formatMessage(language, "modeDuosQueue");
    const std::string solo = formatMessage(language, "modeSoloQueue");
    poolTribes tribes(pool);
    std::vector<uint32_t> found;
    snap.matches.reserve(order.size() - firstInWindow);
    for (size_t pos = order.size(); pos-- > firstInWindow;) {
      const bgMatch& m = matches[order[pos]];
      matchRecord r{.place = m.place,
                    .heroID = std::string(windowKeys[pos - firstInWindow]),
                    .mode = m.friendly ? friendly : (m.duos ? duos : solo),
                    .time = minuteLabel(windowMinutes[pos - firstInWindow]),
                    .boardIDs = m.boardIDs,
                    .start = m.start};
      tribes.ofBoard(m.boardIDs, found);
      if (found.empty()) {
        r.tribes = m.tribes;
      } else {
        r.tribes.reserve(found.size());
        for (uint32_t t : found) r.tribes.emplace_back(tribes.name(t));
      }
      snap.matches.push_back(std::move(r));
    }
  }
  return snap;
}

heroStat statHeroByID(const statsSnapshot* snapshot, std::string_view id,
                      std::string_view language) {
  if (snapshot != nullptr) {
    for (const heroStat& h : snapshot->heroes) {
      if (h.id == id) return h;
    }
  }
  return heroStat{
      .id = std::string(id), .name = formatMessage(language, "unknownHero"), .grad = heroGrad(id)};
}

std::vector<matchRecord> heroHistoryMatches(const statsSnapshot* snapshot, std::string_view id,
                                            std::string_view language) {
  std::vector<matchRecord> out;
  if (snapshot == nullptr) return out;
  const std::string friendly = formatMessage(language, "modeFriendly");
  for (const matchRecord& r : snapshot->matches) {
    if (r.heroID == id && r.mode != friendly) out.push_back(r);
  }
  return out;
}

std::array<std::string, 2> heroGrad(std::string_view id) {
  static constexpr std::array<std::array<const char*, 2>, 12> kGrads = {{
      {"#7b3fa0", "#3d1f5c"},
      {"#1e6f8c", "#12304a"},
      {"#5f9e2f", "#274a12"},
      {"#b0436f", "#4d1a35"},
      {"#b8860b", "#5c4304"},
      {"#c04a3a", "#5c1a12"},
      {"#3b6fd4", "#152c66"},
      {"#3fa48c", "#14403a"},
      {"#58a6dc", "#1f3f7c"},
      {"#9d5bd2", "#4a1d7c"},
      {"#eab308", "#7a5208"},
      {"#565a63", "#23262b"},
  }};
  uint32_t hash = 2166136261u;
  for (unsigned char c : id) {
    hash ^= c;
    hash *= 16777619u;
  }
  const auto& pair = kGrads[hash % kGrads.size()];
  return {pair[0], pair[1]};
}

std::string formatInt(int64_t n) {
  // The magnitude in unsigned arithmetic, so the most negative value has one too.
  uint64_t mag = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  std::string digits = std::to_string(mag);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 + 1);
  if (n < 0) out.push_back('-');
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string prevWindowLabel(int days, std::string_view language) {
  if (days == 7) return formatMessage(language, "windowWeek");
  if (days == 30) return formatMessage(language, "windowMonth");
  return formatMessage(language, "windowPeriod");
}

std::vector<std::string> accountList(const std::vector<bgMatch>& matches) {
  const std::vector<size_t> order = byStart(matches);
  std::vector<std::string> out;
  absl::flat_hash_set<std::string_view> seen;
  for (size_t pos = order.size(); pos-- > 0;) {
    const std::string& account = matches[order[pos]].account;
    if (!account.empty() && seen.insert(account).second) out.push_back(account);
  }
  return out;
}

std::vector<bgMatch> statsMatches(const std::vector<bgMatch>& matches,
                                  const std::vector<std::string>& accounts,
                                  std::string_view account) {
  if (accounts.size() <= 1) return matches;
  std::vector<bgMatch> out;
  for (const bgMatch& m : matches) {
    if (m.account == account) out.push_back(m);
  }
  return out;
}

int statsRangeIndex(int days) {
  for (size_t i = 0; i < kStatsRanges.size(); ++i) {
    if (kStatsRanges[i] == days) return static_cast<int>(i);
  }
  return 1;
}

int statsRangeDays(int index) {
  if (index < 0 || index >= static_cast<int>(kStatsRanges.size())) return kDefaultStatsRange;
  return kStatsRanges[static_cast<size_t>(index)];
}

int sanitizeStatsRange(int days) {
  return std::find(kStatsRanges.begin(), kStatsRanges.end(), days) != kStatsRanges.end()
             ? days
             : kDefaultStatsRange;
}

statsRefresh computeStatsRefresh(const statsSources& sources) {
  statsRefresh out;
  static const std::vector<bgMatch> kNoMatches;
  const std::vector<bgMatch>& all = sources.matches ? *sources.matches : kNoMatches;
  if (all.empty()) return out;

  out.accounts = accountList(all);
  out.account = sources.account;
  if (!out.accounts.empty() &&
      std::find(out.accounts.begin(), out.accounts.end(), out.account) == out.accounts.end()) {
    out.account = out.accounts.front();
  }

  static const std::vector<Hero> kNoHeroes;
  static const std::vector<Minion> kNoPool;
  static const std::map<std::string, std::string> kNoSkins;
  const bool archiveHeroes = sources.archive != nullptr && !sources.archive->Heroes.empty();
  const std::vector<Hero>& heroes = archiveHeroes               ? sources.archive->Heroes
                                    : sources.heroes != nullptr ? *sources.heroes
                                                                : kNoHeroes;
  const auto& skins = sources.archive != nullptr ? sources.archive->SkinDbfs : kNoSkins;
  const int window = sources.rangeDays <= 0 ? kDefaultStatsRange : sources.rangeDays;

  // One account or none: no copy of the list.
  std::vector<bgMatch> filtered;
  if (out.accounts.size() > 1) filtered = statsMatches(all, out.accounts, out.account);
  const std::vector<bgMatch>& counted = out.accounts.size() > 1 ? filtered : all;

  out.stats = buildStatsSnapshot(counted, sources.pool ? *sources.pool : kNoPool, sources.now,
                                 sources.zone, heroes, skins, window, sources.language);
  if (!out.account.empty()) out.stats->player.battletag = out.account;
  return out;
}

}  // namespace mirkle

// The statistics snapshot: an immutable summary of the user's matches over a window of days,
// built once per change so that the stats page only draws it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "absl/time/time.h"
#include "comps/comps.h"
#include "data/records.h"
#include "gamelog/parser.h"

namespace mirkle {

// Members carry "{}" so that designated initialisers may name only some of them.

// The window sizes offered, in the order of the range control.
inline constexpr std::array<int, 3> kStatsRanges = {7, 30, 90};
inline constexpr int kDefaultStatsRange = 30;
// The longest window a snapshot covers (a century): it walks every day of its window.
inline constexpr int kMaxStatsWindow = 36525;

// The banner.
struct StatPlayer {
  std::string battletag{};
  std::string rankLabel{};
  int activeDays = 0;  // days of the window with at least one match

  friend bool operator==(const StatPlayer&, const StatPlayer&) = default;
};

// The four figure tiles, in their order on the page.
enum class StatFigure { Games, AvgPlace, Wins, Top4 };

// How the window's average place compares with the previous window's.
enum class FootTrend { Neutral, Better, Worse };

// One of the four figure tiles.
struct FigureTile {
  StatFigure figure = StatFigure::Games;
  std::string label{};
  std::string value{};
  std::string unit{};  // shown after the value; may be empty
  std::string foot{};  // the line under the value
  FootTrend footTrend = FootTrend::Neutral;
  std::vector<float> spark{};  // values in 0..1, oldest day first; empty: no sparkline

  friend bool operator==(const FigureTile&, const FigureTile&) = default;
};

// One day of the placement trend.
struct PlacePoint {
  std::string label{};  // "M/D" without leading zeros
  double avg = 0;       // the day's average place
  int games = 0;        // placed matches that day

  friend bool operator==(const PlacePoint&, const PlacePoint&) = default;
};

// How many gradients a hero's tile is drawn with; the page holds their colours.
inline constexpr int kHeroGradCount = 12;

struct HeroStat {
  std::string id{};
  std::string name{};
  int games = 0;
  double avg = 0;  // over placed matches
  int wins = 0;
  int top4 = 0;
  int grad = 0;  // the tile's gradient, 0 to kHeroGradCount - 1: heroGradIndex(id)

  friend bool operator==(const HeroStat&, const HeroStat&) = default;
};

// A row of the comp and tribe tables: the window's non-friendly matches whose final board is
// that comp or has that main tribe.
struct BoardStat {
  std::string key{};     // the comp's id, or a tribe key (kMixedTribe too)
  std::string name{};    // localised
  std::string iconID{};  // the comp's icon card; empty for a tribe
  int games = 0;         // placed matches and placeless ones
  int placed = 0;
  double avg = 0;  // over placed matches
  int wins = 0;
  int top4 = 0;
  // Places 1 to 4 over placed matches; 0 without one.
  double top4Rate() const { return placed > 0 ? static_cast<double>(top4) / placed : 0; }

  friend bool operator==(const BoardStat&, const BoardStat&) = default;
};

// Rows with fewer games than this show their figures muted: too few to say much.
inline constexpr int kFewGames = 3;

// The user's own record with one comp over every match they have.
struct CompRecord {
  int games = 0;  // non-friendly matches
  int placed = 0;
  double avg = 0;  // over placed matches
  friend bool operator==(const CompRecord&, const CompRecord&) = default;
};

enum class MatchMode { Solo, Duos, Friendly };

// A row of the recent matches.
struct RecentMatch {
  int place = 0;  // 0: none
  std::string heroID{};
  std::vector<std::string> tribes{};
  MatchMode mode = MatchMode::Solo;
  std::string time{};                   // "MM-DD hh:mm", 24-hour clock
  std::vector<std::string> boardIDs{};  // the final board in board order; golden ones end in "_G"
  absl::Time start{};                   // identifies the match across rebuilds
  std::string compID{};                 // the comp the board is; empty: none
  std::string mainTribe{};              // empty: no board, or none of its cards known

  friend bool operator==(const RecentMatch&, const RecentMatch&) = default;
};

struct StatsSnapshot {
  int windowDays = kDefaultStatsRange;
  StatPlayer player;
  std::vector<FigureTile> tiles;  // one per StatFigure, in its order
  std::vector<PlacePoint> placeTrend;
  std::array<int, 8> places{};  // [p - 1]: window matches finished in place p
  int placedCount = 0;
  std::vector<HeroStat> heroes;      // most games first
  std::vector<BoardStat> comps;      // most games first
  std::vector<BoardStat> tribes;     // most games first
  int boardGames = 0;                // non-friendly window matches with a final board
  std::vector<RecentMatch> matches;  // the window's matches, newest first
  absl::Time updated;
};

// What a snapshot is built from. Unlike `StatsSources` these are already chosen: one account's
// matches, one hero list and its skins.
struct SnapshotInputs {
  std::span<const Match> matches{};
  std::span<const Minion> pool{};  // gives the tribes of a board
  // Minions of recorded boards that left the pool; the pool wins for a card both have.
  std::span<const Minion> boardMinions{};
  // Every minion card by its tribes (CardLists::boardTribes); wins over both lists above.
  std::span<const TribeGroup> boardTribes{};
  std::span<const Comp> comps{};   // the catalogue the boards are named after
  std::span<const Hero> heroes{};  // the names and database ids of heroes
  // A skin's database id (decimal text) to its base hero's card id, so that a skin counts under
  // its hero; none: no skins.
  const std::map<std::string, std::string>* skinDbfs = nullptr;
  // The zone of `now` and of the match starts: the archive writes every start with the offset
  // `zone` has at that instant, so a start's calendar day is its day in `zone`, across
  // daylight-saving changes too.
  absl::Time now{};
  absl::TimeZone zone{};
  // The window: this many calendar days ending with the day of `now` (30 when below 1, at most
  // kMaxStatsWindow).
  int days = kDefaultStatsRange;
  std::string_view language{};  // of the texts
};

// The snapshot of `in.matches`.
StatsSnapshot buildStatsSnapshot(const SnapshotInputs& in);

// The snapshot's hero with this card id; without one (or without a snapshot) a hero of that id
// named "Unknown Hero" with zero counts and the id's gradient.
HeroStat statHeroByID(const StatsSnapshot* snapshot, std::string_view id,
                      std::string_view language);

// The snapshot's recent matches of this hero that are not friendly, newest first.
std::vector<RecentMatch> heroHistoryMatches(const StatsSnapshot* snapshot, std::string_view id);

// What a match history shows: a hero's matches, a comp's or a main tribe's.
enum class HistoryKind { Hero, Comp, Tribe };

// The snapshot's comp or tribe row of this key; without one a row of that key with zero counts,
// named in `language` as the catalogue's comp or the tribe (mainTribeName) of that key.
BoardStat statBoardByKey(const StatsSnapshot* snapshot, HistoryKind kind, std::string_view key,
                         std::string_view language);

// The snapshot's recent matches that are not friendly and whose board is this comp or has this
// main tribe (for HistoryKind::Hero: heroHistoryMatches), newest first.
std::vector<RecentMatch> historyMatches(const StatsSnapshot* snapshot, HistoryKind kind,
                                        std::string_view key);

// Which gradient a hero's tile has: the id's FNV-1a hash modulo kHeroGradCount, so that a hero
// keeps its tile wherever it is drawn.
int heroGradIndex(std::string_view id);

// Decimal digits grouped by "," in threes: 1000 → "1,000", -1000 → "-1,000".
std::string formatInt(int64_t n);

// How the average-place foot names the previous window: "last week", "last month" or
// "previous period".
std::string prevWindowLabel(int days, std::string_view language);

// The distinct non-empty accounts of `matches`, the most recently played first.
std::vector<std::string> accountList(const std::vector<Match>& matches);

// Index of `days` in kStatsRanges; 1 (30 days) when it is not there.
int statsRangeIndex(int days);
// The window size of a range control index; 30 for an index outside the table.
int statsRangeDays(int index);
// A stored window size as the stats use it: a size not in the table becomes 30.
int sanitizeStatsRange(int days);

// Everything a refresh of the stats needs, passed in rather than read from the application.
struct StatsSources {
  const std::vector<Match>* matches = nullptr;  // every known match
  std::string account{};                        // the account shown until now
  int rangeDays = kDefaultStatsRange;
  const std::vector<Minion>* pool = nullptr;
  const std::vector<Hero>* heroes = nullptr;  // the plain hero list of the package
  const std::vector<Minion>* boardMinions = nullptr;
  const std::vector<TribeGroup>* boardTribes = nullptr;
  std::span<const Comp> comps{};
  const HeroArchive* archive = nullptr;  // preferred for heroes when it has any
  absl::Time now{};
  absl::TimeZone zone{};
  std::string language{};
};

// What a refresh stores: no snapshot when there are no matches.
struct StatsRefresh {
  std::optional<StatsSnapshot> stats;
  std::vector<std::string> accounts;
  std::string account;
  // By comp id, over every match of every account and all time; only comps with a game.
  std::map<std::string, CompRecord, std::less<>> compRecords;
};

// The user's record with each comp over `matches` (non-friendly ones), by comp id.
std::map<std::string, CompRecord, std::less<>> compRecords(std::span<const Match> matches,
                                                           std::span<const Minion> pool,
                                                           std::span<const Minion> boardMinions,
                                                           std::span<const Comp> comps,
                                                           std::span<const TribeGroup> tribes = {});

// The distinct board card ids of `matches`, sorted.
std::vector<std::string> recordedBoardIDs(std::span<const Match> matches);

// The pure part of refreshing the stats: the accounts, the chosen account (kept while it is
// still among them, else the most recent one), that account's matches, and their snapshot
// with the chosen account as its battle tag.
StatsRefresh computeStatsRefresh(const StatsSources& sources);

}  // namespace mirkle

#pragma once

// Everything the stats page keeps, owned by `App`: the snapshot with the accounts and the window
// it was built for, where the user is in the page, the hero table's sort, the history dialog,
// the expanded match, and what the page derives from the snapshot, kept with the version it was
// made from so that a frame rebuilds it only after a change.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "absl/time/civil_time.h"
#include "absl/time/time.h"
#include "data/records.h"
#include "stats/stats.h"
#include "stats/stats_view.h"
#include "ui/derived.h"

namespace mirkle {

// Where the user is in the page; a new window of days starts them all over.
struct StatsListPos {
  int statSel = -1;  // the trend chart's selected point; -1: none
  int statsHeroPage = 0;
  int statsMatchPage = 0;
};

// The hero table's rows (indexes into the snapshot's heroes) for one snapshot, by its version,
// and one order.
struct HeroOrderKey {
  uint64_t statsVersion = 0;
  HeroSortOrder sort;
  friend bool operator==(const HeroOrderKey&, const HeroOrderKey&) = default;
};

struct BoardOrderKey {
  uint64_t statsVersion = 0;
  BoardSortOrder sort;
  friend bool operator==(const BoardOrderKey&, const BoardOrderKey&) = default;
};

// The common height of the trend and distribution panels side by side, for one snapshot and
// width.
struct StatsDuoFit {
  uint64_t statsVersion = UINT64_MAX;
  float width = 0;
  float height = 0;
};

struct StatsPageState {
  // The statistics of the chosen account (none without matches) and the accounts to choose.
  std::optional<StatsSnapshot> snapshot;
  std::vector<std::string> accounts;
  std::string account;
  uint64_t version = 0;  // counts the refreshes of `snapshot`
  // The local day the snapshot was built on: at midnight its window moves on.
  absl::CivilDay day;
  int rangeDays = kDefaultStatsRange;  // the window: 7, 30 or 90 days

  StatsListPos pos;
  HeroSortOrder heroSort;  // the hero table's order, as its headers show it
  // The match history dialog: a hero's matches, a comp's or a main tribe's, by its key.
  bool historyOpen = false;
  HistoryKind historyKind = HistoryKind::Hero;
  std::string historyKey;
  // The comp and tribe tables' orders, as their headers show them.
  BoardSortOrder compSort;
  BoardSortOrder tribeSort;
  ui::Derived<BoardOrderKey, std::vector<int>> compOrder;
  ui::Derived<BoardOrderKey, std::vector<int>> tribeOrder;
  // The user's record per comp id over every match, for the comps page.
  std::map<std::string, CompRecord, std::less<>> compRecords;
  float historyListHeight = 0;  // the history's matches as last laid out
  // The match whose final board is shown, by its start; InfinitePast: none.
  absl::Time expandedMatch = absl::InfinitePast();
  ui::Derived<HeroOrderKey, std::vector<int>> heroOrder;
  // Board minions by card id, plain and golden, for the final boards; by the app's count of
  // pool refreshes.
  ui::Derived<uint64_t, std::unordered_map<std::string, const Minion*>> boardMinions;
  StatsDuoFit duoFit;
  // Why the desktop's chooser of the game folder failed, for the waiting card.
  std::string folderProblem;
};

}  // namespace mirkle

#pragma once

// The comp and tribe tables of the snapshot, and the comps page's own record per comp: tallies
// over the named final boards.

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comps/comps.h"
#include "stats/board_index.h"
#include "stats/stats.h"
#include "stats/tally.h"

namespace mirkle {

// The catalogue as the board naming sees it; the spans point into `comps`.
std::vector<CompPattern> compPatterns(std::span<const Comp> comps);

// The comp and tribe rows of the window's named boards: non-friendly matches with a place make a
// row, placeless ones add to its games. Most games first, equal counts in catalogue order and
// in order of first appearance.
struct BoardTables {
  std::vector<BoardStat> comps;
  std::vector<BoardStat> tribes;
};

// Counts by comp and main tribe as the boards are named, by their indexes rather than their
// names: it runs once per match of the window.
class BoardTally {
 public:
  explicit BoardTally(size_t comps) : byComp_(comps) {}
  // A non-friendly match's named board; place 0: without a place.
  void add(const BoardView& board, int place);
  BoardTables tables(std::span<const Comp> comps, std::string_view language) const;

 private:
  struct Agg {
    std::string_view key;
    int games = 0;
    PlaceCounts placed{};
  };
  static void count(Agg& agg, int place);
  std::vector<Agg> byComp_;
  std::vector<Agg> byTribe_;  // few: found by the key's storage, which the index interns
};

// compRecords with the boards named by `boards` after `comps`.
std::map<std::string, CompRecord, std::less<>> compRecordsOf(std::span<const Match> matches,
                                                             BoardNamer& boards,
                                                             std::span<const CompPattern> comps);

// The display name of a main tribe: the tribe's label, or "Mixed".
std::string mainTribeName(std::string_view key, std::string_view language);

}  // namespace mirkle

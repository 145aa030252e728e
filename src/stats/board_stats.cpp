#include "stats/board_stats.h"

#include <algorithm>

#include "compendium/domain.h"
#include "locales/catalog.h"

namespace mirkle {
namespace {

BoardStat statOf(std::string_view key, int games, const PlaceCounts& placed, std::string name,
                 std::string iconID) {
  return BoardStat{.key = std::string(key),
                   .name = std::move(name),
                   .iconID = std::move(iconID),
                   .games = games,
                   .placed = placed.count,
                   .avg = placed.avg(),
                   .wins = placed.wins,
                   .top4 = placed.top4};
}

void mostGamesFirst(std::vector<BoardStat>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const BoardStat& a, const BoardStat& b) { return a.games > b.games; });
}

}  // namespace

std::vector<CompPattern> compPatterns(std::span<const Comp> comps) {
  std::vector<CompPattern> out;
  out.reserve(comps.size());
  for (const Comp& c : comps) {
    const auto tier = std::find(compTierOrder.begin(), compTierOrder.end(), c.tier);
    out.push_back(CompPattern{
        .id = c.id, .tierRank = static_cast<int>(tier - compTierOrder.begin()), .core = c.core});
  }
  return out;
}

std::string mainTribeName(std::string_view key, std::string_view language) {
  if (key == kMixedTribe) return locales::formatMessage(language, "tribeMixed");
  return raceByKey(key).label(language);
}

void BoardTally::count(Agg& agg, int place) {
  ++agg.games;
  if (place != 0) agg.placed.add(place);
}

void BoardTally::add(const BoardName& board, int place) {
  if (board.comp >= 0) count(byComp_[static_cast<size_t>(board.comp)], place);
  if (board.mainTribe.empty()) return;
  for (Agg& agg : byTribe_) {
    if (agg.key.data() == board.mainTribe.data()) {
      count(agg, place);
      return;
    }
  }
  count(byTribe_.emplace_back(Agg{.key = board.mainTribe}), place);
}

BoardTables BoardTally::tables(std::span<const Comp> comps, std::string_view language) const {
  BoardTables out;
  for (size_t c = 0; c < byComp_.size() && c < comps.size(); ++c) {
    const Agg& agg = byComp_[c];
    if (agg.placed.count == 0) continue;
    out.comps.push_back(
        statOf(comps[c].id, agg.games, agg.placed, comps[c].name(language), comps[c].iconID));
  }
  for (const Agg& agg : byTribe_) {
    if (agg.placed.count == 0) continue;
    out.tribes.push_back(
        statOf(agg.key, agg.games, agg.placed, mainTribeName(agg.key, language), ""));
  }
  mostGamesFirst(out.comps);
  mostGamesFirst(out.tribes);
  return out;
}

}  // namespace mirkle

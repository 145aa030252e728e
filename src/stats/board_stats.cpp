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

void BoardTally::add(const BoardView& board, int place) {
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

std::map<std::string, CompRecord, std::less<>> compRecordsOf(std::span<const Match> matches,
                                                             BoardNamer& boards,
                                                             std::span<const CompPattern> comps) {
  std::vector<int64_t> sums(comps.size(), 0);
  std::vector<CompRecord> byComp(comps.size());
  for (const Match& m : matches) {
    if (m.friendly || m.boardIDs.empty()) continue;
    const int comp = boards.compOf(m);
    if (comp < 0) continue;
    const auto c = static_cast<size_t>(comp);
    ++byComp[c].games;
    if (m.place != 0) {
      ++byComp[c].placed;
      sums[c] += m.place;
    }
  }
  std::map<std::string, CompRecord, std::less<>> out;
  for (size_t c = 0; c < comps.size(); ++c) {
    CompRecord& r = byComp[c];
    if (r.placed == 0) continue;  // as the tables: a comp counts from its first placed game
    r.avg = static_cast<double>(sums[c]) / r.placed;
    out.emplace(std::string(comps[c].id), r);
  }
  return out;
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

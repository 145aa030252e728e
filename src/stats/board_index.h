#pragma once

// What a final board is: the tribes of its minions, its main tribe and the catalogue comp it
// is, from one lookup of each card id. Board ids of golden minions (the plain id with "_G", or
// the golden card's own id) count as their plain card.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/string_view.h"
#include "data/records.h"
#include "gamelog/parser.h"
#include "stats/card_ids.h"

namespace mirkle {

// The main tribe of a board on which no tribe is carried by most of its minions.
inline constexpr std::string_view kMixedTribe = "MIXED";
// The tribe key of minions that carry every tribe.
inline constexpr std::string_view kAllTribe = "ALL";

// A comp as the naming sees it: its core card ids and its tier's rank (0 the best tier).
struct CompPattern {
  std::string_view id;
  int tierRank = 0;
  std::span<const std::string> core;
};

struct BoardName {
  std::vector<uint32_t> tribes;  // the board's tribes in order of first appearance (tribe())
  // A tribe key, kMixedTribe, or empty when no minion of the board is known.
  std::string_view mainTribe;
  int comp = -1;  // index into the patterns; -1: none
};

// A named board as BoardName, with its tribes in storage of the namer's.
struct BoardView {
  std::span<const uint32_t> tribes;  // BoardIndex::tribe()
  std::string_view mainTribe;
  int comp = -1;
};

class BoardIndex {
 public:
  // A card's tribes come from the first of `tribes`, `pool` and `archive` that holds it: the
  // groups of every minion card (CardLists::boardTribes) make the naming one of card ids alone,
  // and the lists stand in for packages made before the groups were. The spans must outlive
  // the index.
  BoardIndex(std::span<const TribeGroup> tribes, std::span<const Minion> pool,
             std::span<const Minion> archive, std::span<const CompPattern> comps);

  // Names `board` into `out` (its buffers are reused).
  //  - Main tribe: the tribe carried by more minions than any other and by more than half of
  //    the board, where a minion of several tribes counts for each and one of every tribe
  //    ("ALL") for all of them; otherwise kMixedTribe. A card neither list knows carries no
  //    tribe; a board without a known card has no main tribe.
  //  - Comp: of the comps whose core the board holds at least two of, and at least half of,
  //    the one it holds most of (distinct cards); a tie goes to the better tier, then to the
  //    earlier comp.
  void name(const std::vector<std::string>& board, BoardName& out);
  // The same, valid until the next call.
  BoardView name(const std::vector<std::string>& board);

  std::string_view tribe(uint32_t t) const { return names_[t]; }

 private:
  struct Span {
    uint32_t begin = 0;
    uint32_t end = 0;
  };
  struct Card {
    Span tribes{};
    Span comps{};       // into compList_
    bool known = true;  // false: only a comp names it
  };
  void addGroups(std::span<const TribeGroup> groups);
  void addMinions(std::span<const Minion> minions);
  uint32_t internTribe(std::string_view key);

  std::span<const CompPattern> comps_;
  std::vector<Card> cards_;
  CardIDs byID_;  // plain and golden ids → cards_
  absl::flat_hash_map<absl::string_view, uint32_t> tribeIndex_;
  std::vector<std::string_view> names_;
  std::vector<uint32_t> tribeList_;
  std::vector<uint16_t> compList_;
  uint32_t allTribe_ = UINT32_MAX;
  // Per-board scratch, all zero between calls.
  std::vector<int> tribeCount_;
  std::vector<uint32_t> tribes_;  // written ahead: as long as names_ and one more
  std::vector<int> compHeld_;
  std::vector<uint32_t> seenStamp_;  // by card: the stamp of the last board holding it
  uint32_t stamp_ = 0;
  std::vector<uint16_t> touchedComps_;  // written ahead: as long as comps_ and one more
  // By comp: how much of the core names it, and 0xFFFF minus the tier's rank (better: higher).
  std::vector<uint64_t> need_;
  std::vector<uint16_t> rankScore_;
};

// Names the boards of matches for the passes that read them. The refresh names the window's
// boards for the snapshot and every board for the comp records: keeping the comps of one list,
// the records name only the boards the snapshot has not.
class BoardNamer {
 public:
  explicit BoardNamer(BoardIndex& index) : index_(index) {}
  // `kept` holds every match asked about.
  BoardNamer(BoardIndex& index, std::span<const Match> kept)
      : index_(index), list_(kept), comps_(kept.size(), kUnnamed) {}

  // The board of `m`, valid until the next call.
  BoardView of(const Match& m);
  // Its comp (BoardView::comp), named now unless of() has named it.
  int compOf(const Match& m);
  std::string_view tribe(uint32_t t) const { return index_.tribe(t); }

 private:
  static constexpr int kUnnamed = -2;
  int* kept(const Match& m);  // m's comp in comps_; none without a list

  BoardIndex& index_;
  std::span<const Match> list_;
  std::vector<int> comps_;  // parallel to list_
};

}  // namespace mirkle

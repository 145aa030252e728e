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

class BoardIndex {
 public:
  // `pool` wins over `archive` for a card both hold. The spans must outlive the index.
  BoardIndex(std::span<const Minion> pool, std::span<const Minion> archive,
             std::span<const CompPattern> comps);

  // Names `board` into `out` (its buffers are reused).
  //  - Main tribe: the tribe carried by more minions than any other and by more than half of
  //    the board, where a minion of several tribes counts for each and one of every tribe
  //    ("ALL") for all of them; otherwise kMixedTribe. A card neither list knows carries no
  //    tribe; a board without a known card has no main tribe.
  //  - Comp: of the comps whose core the board holds at least two of, and at least half of,
  //    the one it holds most of (distinct cards); a tie goes to the better tier, then to the
  //    earlier comp.
  void name(const std::vector<std::string>& board, BoardName& out);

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
  void addMinions(std::span<const Minion> minions);
  uint32_t internTribe(std::string_view key);

  std::span<const CompPattern> comps_;
  std::vector<Card> cards_;
  absl::flat_hash_map<absl::string_view, uint32_t> byID_;  // plain and golden ids → cards_
  absl::flat_hash_map<absl::string_view, uint32_t> tribeIndex_;
  std::vector<std::string_view> names_;
  std::vector<uint32_t> tribeList_;
  std::vector<uint16_t> compList_;
  uint32_t allTribe_ = UINT32_MAX;
  // Per-board scratch, all zero between calls.
  std::vector<int> tribeCount_;
  std::vector<int> compHeld_;
  std::vector<uint32_t> seenCards_;
  std::vector<uint16_t> touchedComps_;
};

}  // namespace mirkle

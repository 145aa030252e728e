#include "stats/board_index.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "stats/hash_key.h"

namespace mirkle {
namespace {

std::string_view stripGoldenSuffix(std::string_view id) {
  if (id.size() > 2 && id.ends_with("_G")) id.remove_suffix(2);
  return id;
}

size_t coreCards(std::span<const CompPattern> comps) {
  size_t n = 0;
  for (const CompPattern& c : comps) n += c.core.size();
  return n;
}

size_t groupCards(std::span<const TribeGroup> groups) {
  size_t n = 0;
  for (const TribeGroup& g : groups) n += g.IDs.size();
  return n;
}

}  // namespace

BoardIndex::BoardIndex(std::span<const TribeGroup> tribes, std::span<const Minion> pool,
                       std::span<const Minion> archive, std::span<const CompPattern> comps)
    // The groups' ids, each minion's id and its golden copy's, and the core ids.
    : comps_(comps),
      byID_(groupCards(tribes) + 2 * (pool.size() + archive.size()) + coreCards(comps)) {
  addGroups(tribes);
  addMinions(pool);
  addMinions(archive);
  // Core ids point at their comps; a core card neither list has still names its comp.
  std::vector<std::pair<uint32_t, uint16_t>> links;
  for (size_t c = 0; c < comps.size(); ++c) {
    for (const std::string& id : comps[c].core) {
      const auto [card, added] = byID_.tryEmplace(id, static_cast<uint32_t>(cards_.size()));
      if (added) cards_.push_back(Card{.known = false});
      links.emplace_back(card, static_cast<uint16_t>(c));
    }
  }
  std::stable_sort(links.begin(), links.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < links.size();) {
    Card& card = cards_[links[i].first];
    card.comps.begin = static_cast<uint32_t>(compList_.size());
    const uint32_t of = links[i].first;
    for (; i < links.size() && links[i].first == of; ++i) compList_.push_back(links[i].second);
    card.comps.end = static_cast<uint32_t>(compList_.size());
  }
  tribeCount_.assign(names_.size(), 0);
  // A board has every tribe at most once, and each one is written before it is known to be new.
  tribes_.assign(names_.size() + 1, 0);
  compHeld_.assign(comps.size(), 0);
  touchedComps_.assign(comps.size() + 1, 0);  // each comp at most once, and one slot more
  seenStamp_.assign(cards_.size(), 0);
  need_.reserve(comps.size());
  rankScore_.reserve(comps.size());
  for (const CompPattern& c : comps) {
    // At least two of its core, and at least half of it.
    need_.push_back(std::max<uint64_t>(2, (c.core.size() + 1) / 2));
    rankScore_.push_back(static_cast<uint16_t>(0xFFFF - std::clamp(c.tierRank, 0, 0xFFFF)));
  }
}

uint32_t BoardIndex::internTribe(std::string_view key) {
  auto [it, added] = tribeIndex_.try_emplace(hashKey(key), static_cast<uint32_t>(names_.size()));
  if (added) {
    names_.push_back(key);
    if (key == kAllTribe) allTribe_ = it->second;
  }
  return it->second;
}

void BoardIndex::addGroups(std::span<const TribeGroup> groups) {
  for (const TribeGroup& g : groups) {
    // The cards of a group share its tribes.
    Span tribes{.begin = static_cast<uint32_t>(tribeList_.size())};
    for (const std::string& race : g.Races) tribeList_.push_back(internTribe(race));
    tribes.end = static_cast<uint32_t>(tribeList_.size());
    for (const std::string& id : g.IDs) {
      if (byID_.tryEmplace(id, static_cast<uint32_t>(cards_.size())).second) {
        cards_.push_back(Card{.tribes = tribes});
      }
    }
  }
}

void BoardIndex::addMinions(std::span<const Minion> minions) {
  for (const Minion& m : minions) {
    if (byID_.find(m.ID) != CardIDs::kNone) continue;
    const auto index = static_cast<uint32_t>(cards_.size());
    Card card;
    card.tribes.begin = static_cast<uint32_t>(tribeList_.size());
    for (const std::string& race : m.Races) tribeList_.push_back(internTribe(race));
    card.tribes.end = static_cast<uint32_t>(tribeList_.size());
    cards_.push_back(card);
    byID_.tryEmplace(m.ID, index);
    // The game names a golden copy by its own card id.
    if (m.Golden && !m.Golden->ID.empty()) byID_.tryEmplace(m.Golden->ID, index);
  }
}

void BoardIndex::name(const std::vector<std::string>& board, BoardName& out) {
  const BoardView named = name(board);
  out.tribes.assign(named.tribes.begin(), named.tribes.end());
  out.mainTribe = named.mainTribe;
  out.comp = named.comp;
}

BoardView BoardIndex::name(const std::vector<std::string>& board) {
  BoardView out;
  // Scratch is written through plain pointers, so that no store makes the compiler reload a
  // vector's storage.
  uint32_t* const tribes = tribes_.data();
  size_t tribeN = 0;
  int* const tribeCount = tribeCount_.data();
  int* const compHeld = compHeld_.data();
  uint32_t* const seen = seenStamp_.data();
  if (++stamp_ == 0) {  // wrapped: no card may look seen by an old board
    std::fill(seenStamp_.begin(), seenStamp_.end(), 0);
    stamp_ = 1;
  }
  uint16_t* const touched = touchedComps_.data();
  size_t touchedN = 0;
  int known = 0;
  int everyTribe = 0;  // minions of "ALL"
  for (const std::string& id : board) {
    const uint32_t index = byID_.find(stripGoldenSuffix(id));
    if (index == CardIDs::kNone) continue;
    const Card& card = cards_[index];
    if (card.known) {
      ++known;
      for (uint32_t i = card.tribes.begin; i < card.tribes.end; ++i) {
        const uint32_t t = tribeList_[i];
        // Counted apart: it stands for every tribe, not for one more.
        const bool first = t == allTribe_ ? everyTribe++ == 0 : tribeCount[t]++ == 0;
        tribes[tribeN] = t;
        tribeN += first;
      }
    }
    // A second copy of a core card adds nothing to its comp.
    if (card.comps.begin == card.comps.end || seen[index] == stamp_) continue;
    seen[index] = stamp_;
    for (uint32_t i = card.comps.begin; i < card.comps.end; ++i) {
      const uint16_t c = compList_[i];
      touched[touchedN] = c;
      touchedN += compHeld[c]++ == 0;
    }
  }
  out.tribes = std::span<const uint32_t>(tribes, tribeN);

  int best = 0, second = 0;
  uint32_t bestTribe = UINT32_MAX;
  for (uint32_t t : out.tribes) {
    if (t == allTribe_) continue;
    const int n = tribeCount_[t];
    if (n > best) {
      second = best;
      best = n;
      bestTribe = t;
    } else if (n > second) {
      second = n;
    }
  }
  if (known > 0) {
    const bool majority =
        best > second && 2 * static_cast<size_t>(best + everyTribe) > board.size();
    out.mainTribe = majority ? names_[bestTribe] : kMixedTribe;
  }
  for (uint32_t t : out.tribes) tribeCount_[t] = 0;

  // Of the comps holding enough of their core, the one holding most, else of the better tier,
  // else the earlier: the greatest of one number per comp, so the choice takes no branch on
  // board data.
  uint64_t bestScore = 0;
  for (size_t k = 0; k < touchedN; ++k) {
    const uint16_t c = touched[k];
    const auto n = static_cast<uint64_t>(compHeld[c]);
    compHeld[c] = 0;
    const uint64_t score = n << 32 | uint64_t{rankScore_[c]} << 16 | (0xFFFFu - c);
    bestScore = std::max(bestScore, n >= need_[c] ? score : 0);
  }
  if (bestScore != 0) out.comp = static_cast<int>(0xFFFFu - (bestScore & 0xFFFFu));
  return out;
}

int* BoardNamer::kept(const Match& m) {
  if (list_.empty()) return nullptr;
  assert(&m >= list_.data() && &m < list_.data() + list_.size());
  return &comps_[static_cast<size_t>(&m - list_.data())];
}

BoardView BoardNamer::of(const Match& m) {
  if (m.boardIDs.empty()) return {};
  const BoardView named = index_.name(m.boardIDs);
  if (int* comp = kept(m)) *comp = named.comp;
  return named;
}

int BoardNamer::compOf(const Match& m) {
  if (m.boardIDs.empty()) return -1;
  if (const int* comp = kept(m); comp != nullptr && *comp != kUnnamed) return *comp;
  return of(m).comp;
}

}  // namespace mirkle

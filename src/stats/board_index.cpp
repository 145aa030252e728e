#include "stats/board_index.h"

#include <algorithm>
#include <utility>

#include "stats/hash_key.h"

namespace mirkle {
namespace {

std::string_view stripGoldenSuffix(std::string_view id) {
  if (id.size() > 2 && id.ends_with("_G")) id.remove_suffix(2);
  return id;
}

}  // namespace

BoardIndex::BoardIndex(std::span<const Minion> pool, std::span<const Minion> archive,
                       std::span<const CompPattern> comps)
    : comps_(comps) {
  byID_.reserve(2 * (pool.size() + archive.size()));
  addMinions(pool);
  addMinions(archive);
  // Core ids point at their comps; a core card neither list has still names its comp.
  std::vector<std::pair<uint32_t, uint16_t>> links;
  for (size_t c = 0; c < comps.size(); ++c) {
    for (const std::string& id : comps[c].core) {
      auto [it, added] = byID_.try_emplace(hashKey(id), static_cast<uint32_t>(cards_.size()));
      if (added) cards_.push_back(Card{.known = false});
      links.emplace_back(it->second, static_cast<uint16_t>(c));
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
  compHeld_.assign(comps.size(), 0);
}

uint32_t BoardIndex::internTribe(std::string_view key) {
  auto [it, added] = tribeIndex_.try_emplace(hashKey(key), static_cast<uint32_t>(names_.size()));
  if (added) {
    names_.push_back(key);
    if (key == kAllTribe) allTribe_ = it->second;
  }
  return it->second;
}

void BoardIndex::addMinions(std::span<const Minion> minions) {
  for (const Minion& m : minions) {
    if (byID_.contains(hashKey(m.ID))) continue;
    const auto index = static_cast<uint32_t>(cards_.size());
    Card card;
    card.tribes.begin = static_cast<uint32_t>(tribeList_.size());
    for (const std::string& race : m.Races) tribeList_.push_back(internTribe(race));
    card.tribes.end = static_cast<uint32_t>(tribeList_.size());
    cards_.push_back(card);
    byID_.try_emplace(hashKey(m.ID), index);
    // The game names a golden copy by its own card id.
    if (m.Golden && !m.Golden->ID.empty()) byID_.try_emplace(hashKey(m.Golden->ID), index);
  }
}

void BoardIndex::name(const std::vector<std::string>& board, BoardName& out) {
  out.tribes.clear();
  out.mainTribe = {};
  out.comp = -1;
  seenCards_.clear();
  touchedComps_.clear();
  int known = 0;
  int everyTribe = 0;  // minions of "ALL"
  for (const std::string& id : board) {
    auto it = byID_.find(hashKey(stripGoldenSuffix(id)));
    if (it == byID_.end()) continue;
    const uint32_t index = it->second;
    const Card& card = cards_[index];
    if (card.known) {
      ++known;
      for (uint32_t i = card.tribes.begin; i < card.tribes.end; ++i) {
        const uint32_t t = tribeList_[i];
        // Counted apart: it stands for every tribe, not for one more.
        const bool first = t == allTribe_ ? everyTribe++ == 0 : tribeCount_[t]++ == 0;
        if (first) out.tribes.push_back(t);
      }
    }
    // A second copy of a core card adds nothing to its comp.
    if (std::find(seenCards_.begin(), seenCards_.end(), index) != seenCards_.end()) continue;
    seenCards_.push_back(index);
    for (uint32_t i = card.comps.begin; i < card.comps.end; ++i) {
      const uint16_t c = compList_[i];
      if (compHeld_[c]++ == 0) touchedComps_.push_back(c);
    }
  }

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

  // Better: holds more of its core, else the better tier, else comes first.
  auto better = [this, &out](uint16_t c, int n, int held) {
    if (n != held) return n > held;
    const CompPattern& now = comps_[static_cast<size_t>(out.comp)];
    if (comps_[c].tierRank != now.tierRank) return comps_[c].tierRank < now.tierRank;
    return c < out.comp;
  };
  int held = 0;
  for (uint16_t c : touchedComps_) {
    const int n = compHeld_[c];
    compHeld_[c] = 0;
    if (n < 2 || 2 * static_cast<size_t>(n) < comps_[c].core.size()) continue;
    if (out.comp < 0 || better(c, n, held)) {
      held = n;
      out.comp = c;
    }
  }
}

}  // namespace mirkle

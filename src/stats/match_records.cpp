#include "stats/match_records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "stats/hash_key.h"

namespace mirkle {
namespace {

// Board ids of golden minions end in "_G"; their tribes are those of the plain card.
std::string_view stripGoldenSuffix(std::string_view id) {
  if (id.size() > 2 && id.ends_with("_G")) id.remove_suffix(2);
  return id;
}

// The tribes of the pool's minions, each tribe key interned once, so that collecting a board's
// tribes in order of first appearance is index work rather than string comparisons. It lives
// beside its one caller, where the compiler inlines its lookups into the loop over the matches.
class PoolTribes {
 public:
  explicit PoolTribes(std::span<const Minion> pool) {
    absl::flat_hash_map<std::string_view, uint32_t> index;
    byID_.reserve(pool.size());
    for (const Minion& mn : pool) {
      const auto begin = static_cast<uint32_t>(list_.size());
      for (const std::string& race : mn.Races) {
        auto [it, added] = index.try_emplace(race, static_cast<uint32_t>(names_.size()));
        if (added) names_.push_back(race);
        list_.push_back(it->second);
      }
      const Span tribes{begin, static_cast<uint32_t>(list_.size())};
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
  struct Span {
    uint32_t begin = 0;
    uint32_t end = 0;
  };
  std::vector<std::string_view> names_;
  std::vector<uint32_t> list_;
  absl::flat_hash_map<absl::string_view, Span> byID_;
  std::vector<bool> seen_;  // all false between calls
};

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

MatchMode modeOf(const Match& m) {
  if (m.friendly) return MatchMode::Friendly;
  return m.duos ? MatchMode::Duos : MatchMode::Solo;
}

}  // namespace

std::vector<RecentMatch> recentMatches(const StatsTally& t, std::span<const Minion> pool) {
  std::vector<RecentMatch> out;
  if (t.matches.empty()) return out;
  PoolTribes tribes(pool);
  std::vector<uint32_t> found;
  out.reserve(t.matches.size());
  for (auto w = t.matches.rbegin(); w != t.matches.rend(); ++w) {
    const Match& m = *w->match;
    RecentMatch r{.place = m.place,
                  .heroID = std::string(w->heroKey),
                  .mode = modeOf(m),
                  .time = minuteLabel(w->local),
                  .boardIDs = m.boardIDs,
                  .start = m.start};
    tribes.ofBoard(m.boardIDs, found);
    if (found.empty()) {
      r.tribes = m.tribes;
    } else {
      r.tribes.reserve(found.size());
      for (uint32_t tribe : found) r.tribes.emplace_back(tribes.name(tribe));
    }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace mirkle

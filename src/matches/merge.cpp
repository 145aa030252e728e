#include "matches/merge.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "absl/hash/hash.h"
#include "matches/records.h"

namespace mirkle {
namespace {

// matchKey without the copy of the hero id: the views point into the merged list, which is
// reserved up front so that appending never moves its strings.
struct KeyView {
  int64_t sec;
  std::string_view hero;

  friend bool operator==(const KeyView&, const KeyView&) = default;
  template <typename H>
  friend H AbslHashValue(H h, const KeyView& k) {
    return H::combine(std::move(h), k.sec, absl::string_view(k.hero.data(), k.hero.size()));
  }
};

KeyView viewOf(const Match& m) { return KeyView{absl::ToUnixSeconds(m.start), m.heroID}; }

// In place, so that a match the merge index points into stays where it is. The hero id is part
// of the key, so a match found by key already has the incoming one's.
void enrichInPlace(Match& existing, const Match& incoming) {
  if (existing.heroID.empty() && !incoming.heroID.empty()) existing.heroID = incoming.heroID;
  if (existing.heroDbf == 0) existing.heroDbf = incoming.heroDbf;
  if (existing.place == 0) existing.place = incoming.place;
  if (!existing.duos) existing.duos = incoming.duos;
  if (!existing.friendly) existing.friendly = incoming.friendly;
  if (existing.tribes.empty()) existing.tribes = incoming.tribes;
  if (existing.boardIDs.empty()) existing.boardIDs = incoming.boardIDs;
  if (existing.playerName.empty()) existing.playerName = incoming.playerName;
  if (existing.account.empty()) existing.account = incoming.account;
}

}  // namespace

Match enrichMatch(Match existing, const Match& incoming) {
  enrichInPlace(existing, incoming);
  return existing;
}

MergeResult mergeMatches(const std::vector<Match>& existing, const std::vector<Match>& incoming) {
  MergeResult out;
  out.matches.reserve(existing.size() + incoming.size());
  out.matches.insert(out.matches.end(), existing.begin(), existing.end());

  absl::flat_hash_map<KeyView, size_t> index;
  index.reserve(out.matches.capacity());
  for (size_t i = 0; i < out.matches.size(); ++i) index.try_emplace(viewOf(out.matches[i]), i);

  for (const Match& m : incoming) {
    if (isZeroStart(m.start)) continue;
    if (auto it = index.find(viewOf(m)); it != index.end()) {
      enrichInPlace(out.matches[it->second], m);
      continue;
    }
    out.matches.push_back(m);
    index.try_emplace(viewOf(out.matches.back()), out.matches.size() - 1);
    ++out.added;
  }
  index.clear();

  // Matches mostly arrive newer than all known ones, so the list is often sorted already.
  const auto earlier = [](const Match& a, const Match& b) { return a.start < b.start; };
  if (!std::is_sorted(out.matches.begin(), out.matches.end(), earlier)) {
    std::stable_sort(out.matches.begin(), out.matches.end(), earlier);
  }
  return out;
}

bool mergeScannedMatch(std::vector<Match>& matches, const Match& scanned) {
  if (isZeroStart(scanned.start)) return false;
  const int64_t sec = absl::ToUnixSeconds(scanned.start);
  for (const Match& m : matches) {
    if (m.heroID == scanned.heroID && absl::ToUnixSeconds(m.start) == sec) return false;
  }
  matches = mergeMatches(matches, {scanned}).matches;
  return true;
}

}  // namespace mirkle

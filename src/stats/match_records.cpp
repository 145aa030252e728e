#include "stats/match_records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace mirkle {
namespace {

char* twoDigits(char* out, int v) {
  *out++ = static_cast<char>('0' + v / 10 % 10);
  *out++ = static_cast<char>('0' + v % 10);
  return out;
}

// "12-04 09:05" written into the row's own (short, so inline) string without going through a
// format string: it runs once per recent match.
void minuteLabel(absl::CivilMinute m, std::string& out) {
  char buf[11];
  char* p = twoDigits(buf, m.month());
  *p++ = '-';
  p = twoDigits(p, m.day());
  *p++ = ' ';
  p = twoDigits(p, m.hour());
  *p++ = ':';
  twoDigits(p, m.minute());
  out.assign(buf, sizeof buf);
}

MatchMode modeOf(const Match& m) {
  if (m.friendly) return MatchMode::Friendly;
  return m.duos ? MatchMode::Duos : MatchMode::Solo;
}

}  // namespace

std::vector<RecentMatch> recentMatches(const StatsTally& t, BoardNamer& boards,
                                       std::span<const CompPattern> comps, BoardTally& tally) {
  std::vector<RecentMatch> out;
  if (t.matches.empty()) return out;
  out.reserve(t.matches.size());
  for (auto w = t.matches.rbegin(); w != t.matches.rend(); ++w) {
    const Match& m = *w->match;
    // Filled in place: a row moved into the list would copy each of its inline strings again.
    RecentMatch& r = out.emplace_back();
    r.place = m.place;
    r.heroID = w->heroKey;
    r.mode = modeOf(m);
    minuteLabel(w->local, r.time);
    r.boardIDs = m.boardIDs;
    r.start = m.start;
    const BoardView board = boards.of(m);
    if (board.tribes.empty()) {
      r.tribes = m.tribes;
    } else {
      r.tribes.reserve(board.tribes.size());
      for (uint32_t tribe : board.tribes) r.tribes.emplace_back(boards.tribe(tribe));
    }
    r.mainTribe = board.mainTribe;
    if (board.comp >= 0) r.compID = comps[static_cast<size_t>(board.comp)].id;
    if (!m.friendly) tally.add(board, m.place);
  }
  return out;
}

}  // namespace mirkle

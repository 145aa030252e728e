#include "stats/match_records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace mirkle {
namespace {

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

std::vector<RecentMatch> recentMatches(const StatsTally& t, BoardIndex& boards,
                                       std::span<const CompPattern> comps, BoardTally& tally) {
  std::vector<RecentMatch> out;
  if (t.matches.empty()) return out;
  BoardName board;
  out.reserve(t.matches.size());
  for (auto w = t.matches.rbegin(); w != t.matches.rend(); ++w) {
    const Match& m = *w->match;
    RecentMatch r{.place = m.place,
                  .heroID = std::string(w->heroKey),
                  .mode = modeOf(m),
                  .time = minuteLabel(w->local),
                  .boardIDs = m.boardIDs,
                  .start = m.start};
    boards.name(m.boardIDs, board);
    if (board.tribes.empty()) {
      r.tribes = m.tribes;
    } else {
      r.tribes.reserve(board.tribes.size());
      for (uint32_t tribe : board.tribes) r.tribes.emplace_back(boards.tribe(tribe));
    }
    r.mainTribe = board.mainTribe;
    if (board.comp >= 0) r.compID = comps[static_cast<size_t>(board.comp)].id;
    if (!m.friendly) tally.add(board, m.place);
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace mirkle

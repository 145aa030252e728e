#include "matches/merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matches/records.h"

namespace mirkle {
namespace {

const absl::Time kBase = absl::FromUnixSeconds(1'800'000'000);

Match match(int64_t sec, const char* hero, int place = 0) {
  Match m;
  m.start = kBase + absl::Seconds(sec);
  m.heroID = hero;
  m.place = place;
  return m;
}

std::vector<std::string> heroes(const std::vector<Match>& list) {
  std::vector<std::string> out;
  for (const Match& m : list) out.push_back(m.heroID);
  return out;
}

TEST(MergeMatches, TheSameListTwiceAddsNothingTheSecondTime) {
  const std::vector<Match> file = {match(30, "C", 3), match(10, "A", 1), match(20, "B", 2)};
  const MergeResult first = mergeMatches({}, file);
  EXPECT_EQ(first.added, 3u);
  EXPECT_EQ(heroes(first.matches), (std::vector<std::string>{"A", "B", "C"}));

  const MergeResult second = mergeMatches(first.matches, file);
  EXPECT_EQ(second.added, 0u);
  EXPECT_EQ(second.matches, first.matches);
}

TEST(MergeMatches, KnownMatchIsEnrichedNeverOverwritten) {
  Match known = match(10, "A", 0);
  known.playerName = "Me#1";
  Match placed = match(10, "B", 5);

  Match incomingA = match(10, "A", 4);
  incomingA.start += absl::Milliseconds(700);  // same whole second: the same match
  incomingA.boardIDs = {"BGS_032"};
  incomingA.playerName = "Other#2";
  Match incomingB = match(10, "B", 1);
  incomingB.boardIDs = {"GVG_100"};

  const MergeResult r = mergeMatches({known, placed}, {incomingA, incomingB});
  EXPECT_EQ(r.added, 0u);
  ASSERT_EQ(r.matches.size(), 2u);
  EXPECT_EQ(r.matches[0].start, known.start);  // the start is never changed
  EXPECT_EQ(r.matches[0].place, 4);
  EXPECT_EQ(r.matches[0].boardIDs, std::vector<std::string>{"BGS_032"});
  EXPECT_EQ(r.matches[0].playerName, "Me#1");
  EXPECT_EQ(r.matches[1].place, 5);
  EXPECT_EQ(r.matches[1].boardIDs, std::vector<std::string>{"GVG_100"});
}

TEST(MergeMatches, KeysSplitOnSecondAndHero) {
  // 09.999 and 10.000 fall in different seconds; one start with two heroes is two matches.
  Match justBefore = match(9, "A", 1);
  justBefore.start += absl::Milliseconds(999);
  const MergeResult r = mergeMatches({match(10, "A", 1)}, {justBefore, match(10, "B", 2)});
  EXPECT_EQ(r.added, 2u);
  EXPECT_EQ(r.matches.size(), 3u);
}

TEST(MergeMatches, SortsByStartStablyAndSkipsZeroStarts) {
  // Existing holds an unsorted list and a duplicate key; the first of the pair is the one that
  // gets enriched.
  Match dupFirst = match(50, "D");
  Match dupSecond = match(50, "D", 6);
  dupSecond.account = "second";
  const std::vector<Match> existing = {match(40, "X1"), dupFirst, match(20, "E"), dupSecond};
  Match enrich = match(50, "D", 2);
  enrich.account = "incoming";
  Match zero;
  zero.heroID = "Z";
  const std::vector<Match> incoming = {match(60, "N1"), match(40, "X2"), zero,
                                       enrich,          match(40, "X3"), match(5, "N0")};

  const MergeResult r = mergeMatches(existing, incoming);
  EXPECT_EQ(r.added, 4u);
  EXPECT_EQ(heroes(r.matches),
            (std::vector<std::string>{"N0", "E", "X1", "X2", "X3", "D", "D", "N1"}));
  EXPECT_EQ(r.matches[5].place, 2);
  EXPECT_EQ(r.matches[5].account, "incoming");
  EXPECT_EQ(r.matches[6].place, 6);
  EXPECT_EQ(r.matches[6].account, "second");
}

TEST(EnrichMatch, FillsEachEmptyFieldOnly) {
  Match full = match(10, "H", 3);
  full.heroDbf = 99;
  full.duos = true;
  full.friendly = true;
  full.tribes = {"BEAST"};
  full.boardIDs = {"X"};
  // Assigned from strings rather than literals: GCC 12 at -O3 warns of an impossible overlap
  // in the inlined literal assignment (a known false -Wrestrict).
  full.playerName = std::string("P");
  full.account = std::string("A");

  Match empty;
  empty.start = kBase;
  Match filled = enrichMatch(empty, full);
  EXPECT_EQ(filled.start, kBase);
  filled.start = full.start;
  EXPECT_EQ(filled, full);

  Match other = match(20, "O", 1);
  other.heroDbf = 1;
  other.tribes = {"MURLOC"};
  other.boardIDs = {"Y"};
  other.playerName = std::string("Q");
  other.account = std::string("B");
  // `full` has every field set, so nothing may change, whatever `other` holds.
  EXPECT_EQ(enrichMatch(full, other), full);
}

TEST(MergeScannedMatch, AKnownMatchChangesNothing) {
  std::vector<Match> list = {match(10, "A"), match(30, "C", 2)};
  const std::vector<Match> before = list;
  Match again = match(10, "A", 4);  // carries a place the archive lacks, still ignored
  again.start += absl::Milliseconds(300);
  EXPECT_FALSE(mergeScannedMatch(list, again));
  EXPECT_FALSE(mergeScannedMatch(list, Match{}));
  EXPECT_EQ(list, before);

  EXPECT_TRUE(mergeScannedMatch(list, match(20, "B", 1)));
  EXPECT_EQ(heroes(list), (std::vector<std::string>{"A", "B", "C"}));
}

}  // namespace
}  // namespace mirkle

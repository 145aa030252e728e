#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comps/comps.h"
#include "stats/board_index.h"
#include "stats/board_stats.h"
#include "stats/card_ids.h"
#include "stats/stats.h"

namespace mirkle {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;

Minion minion(std::string id, std::vector<std::string> races, std::string golden = "") {
  Minion m{.ID = std::move(id), .Name = "Card", .Races = std::move(races), .TechLevel = 3};
  if (!golden.empty()) m.Golden = GoldenStats{.ID = std::move(golden)};
  return m;
}

// A pool with some of the catalogue's core cards, and one card of each of a few tribes.
std::vector<Minion> pool() {
  return {
      minion("BG25_009", {"UNDEAD"}),
      minion("BG34_403", {"UNDEAD"}, "TB_BaconUps_403"),
      minion("BG25_008", {"UNDEAD"}),
      minion("BG28_633", {"QUILBOAR"}),
      minion("BG35_883", {}),
      minion("BG26_802", {"BEAST"}),
      minion("BG36_204", {"BEAST", "UNDEAD"}),
      minion("MURLOC_1", {"MURLOC"}),
      minion("MURLOC_2", {"MURLOC"}),
      minion("DEMON_1", {"DEMON"}),
      minion("AMALGAM", {"ALL"}),
      minion("NEUTRAL", {}),
  };
}

// Minions of boards from earlier seasons as the full card list of a later download gives them:
// the final boards of real 2019–2020 games (the repository's fixture logs).
std::vector<Minion> archive() {
  return {
      minion("OG_221", {"DRAENEI"}), minion("BOT_445", {"MECHANICAL", "BEAST"}),
      minion("CFM_315", {"BEAST"}),  minion("CFM_315t", {"BEAST"}),
      minion("GIL_681", {"ALL"}),    minion("EX1_531", {"BEAST"}),
      minion("BG25_009", {"DEMON"}),  // the pool's card wins
  };
}

struct BoardCase {
  const char* what;
  std::vector<std::string> board;
  std::string tribe;
  std::string comp;
};

TEST(BoardIndex, NamesTheMainTribeAndTheComp) {
  const std::vector<Minion> p = pool();
  const std::vector<Minion> old = archive();
  const std::vector<CompPattern> comps = compPatterns(compTable());
  BoardIndex index({}, p, old, comps);
  const std::vector<BoardCase> cases = {
      {"a clean comp",
       {"BG25_009", "BG34_403", "BG25_008", "MURLOC_1"},
       "UNDEAD",
       "undead-eternal-knight"},
      {"golden copies count as their plain card, by suffix and by their own id",
       {"BG25_009_G", "TB_BaconUps_403", "NEUTRAL"},
       "UNDEAD",
       "undead-eternal-knight"},
      {"two comps hold two cores each: the better tier wins",
       {"BG28_633", "BG35_883"},
       "Mixed",
       "quilboar-apm-shop-buff"},
      {"two comps of one tier: the earlier one",
       {"BG26_802", "BG36_204", "MURLOC_1"},
       "BEAST",
       "beasts-leviathan"},
      {"two of five cores is less than half", {"BG25_010", "BG36_515", "MURLOC_1"}, "Mixed", ""},
      {"a second copy of a core card adds nothing", {"BG34_692", "BG34_692", "BG25_010"}, "", ""},
      {"core cards the package lacks still name their comp",
       {"BG36_241", "BG29_813", "BG36_245"},
       "",
       "dragons-spell-power"},
      {"one minion", {"MURLOC_1"}, "MURLOC", ""},
      {"one minion of two tribes is a tie", {"BG36_204"}, "Mixed", ""},
      {"an empty board", {}, "", ""},
      {"a tie of tribes", {"MURLOC_1", "MURLOC_2", "DEMON_1", "BG26_802", "BG26_802"}, "Mixed", ""},
      {"most minions, but not most of the board",
       {"MURLOC_1", "MURLOC_2", "DEMON_1", "NEUTRAL", "NEUTRAL"},
       "Mixed",
       ""},
      {"a minion of every tribe counts for the leading one",
       {"MURLOC_1", "MURLOC_2", "DEMON_1", "AMALGAM", "AMALGAM"},
       "MURLOC",
       ""},
      {"only minions of every tribe", {"AMALGAM", "AMALGAM"}, "Mixed", ""},
      {"cards nobody knows carry no tribe", {"MURLOC_1", "GONE_1", "GONE_2"}, "Mixed", ""},
      {"a board of cards nobody knows", {"GONE_1", "GONE_2"}, "", ""},
      {"a real 2019 game: Selfless Hero and Mecharoo", {"OG_221", "BOT_445"}, "Mixed", ""},
      {"a real 2020 game: Alleycat, Tabbycat, two Amalgams, Scavenging Hyena",
       {"CFM_315", "CFM_315t", "GIL_681", "GIL_681", "EX1_531"},
       "BEAST",
       ""},
  };
  BoardName name;
  for (const BoardCase& c : cases) {
    index.name(c.board, name);
    const std::string tribe = name.mainTribe == kMixedTribe ? "Mixed" : std::string(name.mainTribe);
    EXPECT_EQ(tribe, c.tribe) << c.what;
    const std::string comp = name.comp < 0 ? "" : std::string(comps[name.comp].id);
    EXPECT_EQ(comp, c.comp) << c.what;
  }
}

TEST(BoardIndex, ListsTheBoardsTribesInOrderOfFirstAppearance) {
  const std::vector<Minion> p = pool();
  BoardIndex index({}, p, {}, {});
  BoardName name;
  index.name({"DEMON_1", "BG36_204", "BG26_802", "AMALGAM", "AMALGAM", "GONE"}, name);
  std::vector<std::string_view> tribes;
  for (uint32_t t : name.tribes) tribes.push_back(index.tribe(t));
  EXPECT_THAT(tribes, ElementsAre("DEMON", "BEAST", "UNDEAD", "ALL"));
}

Match boardMatch(int minute, int place, std::vector<std::string> board, bool friendly = false) {
  Match m;
  m.start = absl::FromCivil(absl::CivilMinute(2026, 12, 10, 12, minute), absl::UTCTimeZone());
  m.heroID = "HERO";
  m.place = place;
  m.friendly = friendly;
  m.boardIDs = std::move(board);
  return m;
}

const std::vector<std::string> kKnight = {"BG25_009", "BG34_403", "BG25_008"};
const std::vector<std::string> kMurlocs = {"MURLOC_1", "MURLOC_2"};

std::vector<Match> tableMatches() {
  return {
      boardMatch(1, 1, kKnight),
      boardMatch(2, 4, kKnight),
      boardMatch(3, 0, kKnight),  // placeless: a game, no place
      boardMatch(4, 2, kKnight, /*friendly=*/true),
      boardMatch(5, 7, kMurlocs),
      boardMatch(6, 0, {"DEMON_1"}),  // placeless only: no row
      boardMatch(7, 3, {}),           // no board
  };
}

StatsSnapshot tableSnapshot(const std::vector<Match>& matches, const std::vector<Minion>& p) {
  return buildStatsSnapshot(
      {.matches = matches,
       .pool = p,
       .comps = compTable(),
       .now = absl::FromCivil(absl::CivilSecond(2026, 12, 15, 12, 0, 0), absl::UTCTimeZone()),
       .zone = absl::UTCTimeZone(),
       .days = 30,
       .language = "en"});
}

TEST(BoardTables, CountTheWindowsNonFriendlyMatchesByCompAndMainTribe) {
  const std::vector<Minion> p = pool();
  const std::vector<Match> matches = tableMatches();
  const StatsSnapshot s = tableSnapshot(matches, p);
  ASSERT_EQ(s.comps.size(), 1u);
  const BoardStat& knight = s.comps[0];
  EXPECT_EQ(knight.key, "undead-eternal-knight");
  EXPECT_EQ(knight.name, "Undead - Eternal Knight");
  EXPECT_EQ(knight.iconID, "BG25_008");
  EXPECT_EQ(knight.games, 3);
  EXPECT_EQ(knight.placed, 2);
  EXPECT_DOUBLE_EQ(knight.avg, 2.5);
  EXPECT_EQ(knight.wins, 1);
  EXPECT_EQ(knight.top4, 2);
  EXPECT_DOUBLE_EQ(knight.top4Rate(), 1.0);
  EXPECT_THAT(s.tribes,
              ElementsAre(Field(&BoardStat::key, "UNDEAD"), Field(&BoardStat::key, "MURLOC")));
  EXPECT_EQ(s.tribes[0].name, "Undead");
  EXPECT_EQ(s.tribes[1].games, 1);
  EXPECT_DOUBLE_EQ(s.tribes[1].avg, 7);
  EXPECT_DOUBLE_EQ(s.tribes[1].top4Rate(), 0);

  // A row's matches: the non-friendly ones of that comp, newest first, placeless ones too.
  const std::vector<RecentMatch> history =
      historyMatches(&s, HistoryKind::Comp, "undead-eternal-knight");
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].place, 0);
  EXPECT_EQ(history[2].place, 1);
  EXPECT_THAT(historyMatches(&s, HistoryKind::Tribe, "MURLOC"),
              ElementsAre(Field(&RecentMatch::place, 7)));
  EXPECT_THAT(historyMatches(&s, HistoryKind::Tribe, "DEMON"),
              ElementsAre(Field(&RecentMatch::place, 0)));
  EXPECT_EQ(statBoardByKey(&s, HistoryKind::Comp, "gone", "en").games, 0);
  // A row the snapshot lacks is still named, never shown as its key.
  const Comp& comp = compTable().front();
  EXPECT_EQ(statBoardByKey(&s, HistoryKind::Comp, comp.id, "ja").name, comp.name("ja"));
  EXPECT_EQ(statBoardByKey(&s, HistoryKind::Tribe, "MIXED", "en").name, "Mixed");
  EXPECT_EQ(statBoardByKey(&s, HistoryKind::Tribe, "DRAENEI", "en").name, "Draenei");
}

TEST(BoardTables, AreEmptyWithoutBoardsAndNameMixedInTheLanguage) {
  const std::vector<Minion> p = pool();
  std::vector<Match> noBoards = {boardMatch(1, 1, {}), boardMatch(2, 3, {"GONE"})};
  const StatsSnapshot empty = tableSnapshot(noBoards, p);
  EXPECT_THAT(empty.comps, IsEmpty());
  EXPECT_THAT(empty.tribes, IsEmpty());
  EXPECT_EQ(mainTribeName(kMixedTribe, "en"), "Mixed");
  EXPECT_EQ(mainTribeName(kMixedTribe, "zh-Hans"), "混合");
  EXPECT_EQ(mainTribeName("MURLOC", "en"), "Murloc");
}

TEST(CompRecords, CountEveryNonFriendlyMatchOfAllTime) {
  const std::vector<Minion> p = pool();
  std::vector<Match> matches = tableMatches();
  matches.push_back(boardMatch(8, 5, kKnight));
  matches.back().start -= absl::Hours(24 * 400);  // long before any window
  const std::map<std::string, CompRecord, std::less<>> records =
      compRecords(matches, p, {}, compTable());
  ASSERT_EQ(records.size(), 1u);
  const CompRecord& knight = records.at("undead-eternal-knight");
  EXPECT_EQ(knight.games, 4);
  EXPECT_EQ(knight.placed, 3);
  EXPECT_DOUBLE_EQ(knight.avg, 10.0 / 3);
}

TEST(RecordedBoardIDs, AreEachIdOnceSorted) {
  const std::vector<Match> matches = {boardMatch(1, 1, {"B", "A", "B_G"}),
                                      boardMatch(2, 1, {"A", "C"})};
  EXPECT_THAT(recordedBoardIDs(matches), ElementsAre("A", "B", "B_G", "C"));
}

// The refresh names each board once for the snapshot and the records: its results are those of
// the snapshot over the chosen account's matches and of the records over every match.
TEST(StatsRefresh, NamesBoardsOnceWithTheSameResults) {
  const std::vector<Minion> p = pool();
  const std::vector<Minion> old = archive();
  std::vector<Match> matches = tableMatches();
  for (size_t i = 0; i < matches.size(); ++i) matches[i].account = i % 2 ? "B#2" : "A#1";
  matches.push_back(boardMatch(30, 2, {"CFM_315", "GIL_681", "EX1_531"}));
  matches.back().account = "A#1";
  const absl::Time now =
      absl::FromCivil(absl::CivilSecond(2026, 12, 15, 12, 0, 0), absl::UTCTimeZone());
  for (const std::string account : {"A#1", "B#2"}) {
    SCOPED_TRACE(account);
    const StatsRefresh r = computeStatsRefresh({.matches = &matches,
                                                .account = account,
                                                .rangeDays = 30,
                                                .pool = &p,
                                                .boardMinions = &old,
                                                .comps = compTable(),
                                                .now = now,
                                                .zone = absl::UTCTimeZone(),
                                                .language = "en"});
    ASSERT_TRUE(r.stats.has_value());
    std::vector<Match> own;
    for (const Match& m : matches) {
      if (m.account == account) own.push_back(m);
    }
    const StatsSnapshot want = buildStatsSnapshot({.matches = own,
                                                   .pool = p,
                                                   .boardMinions = old,
                                                   .comps = compTable(),
                                                   .now = now,
                                                   .zone = absl::UTCTimeZone(),
                                                   .days = 30,
                                                   .language = "en"});
    EXPECT_EQ(r.stats->matches, want.matches);
    EXPECT_EQ(r.stats->comps, want.comps);
    EXPECT_EQ(r.stats->tribes, want.tribes);
    EXPECT_EQ(r.stats->heroes, want.heroes);
    EXPECT_EQ(r.stats->boardGames, want.boardGames);
    EXPECT_EQ(r.compRecords, compRecords(matches, p, old, compTable()));
  }
}

// Ids of every length find their own card: short ones, ones of exactly one and two words, and
// long ones that share their first and last eight bytes.
TEST(CardIDs, TellApartIdsThatShareTheirEnds) {
  const std::vector<std::string> ids = {"",
                                        "A",
                                        "BG_1",
                                        "BG25_009",
                                        "BG25_009_G",
                                        "BG26_ICC_901_AB",
                                        "BG26_ICC_901_ABC",
                                        "TB_BaconUps_1_X_2_Tail_G",
                                        "TB_BaconUps_1_Y_2_Tail_G",
                                        "TB_BaconUps_11_Y_2_Tail_G"};
  CardIDs table(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(table.tryEmplace(ids[i], static_cast<uint32_t>(i)),
              std::make_pair(static_cast<uint32_t>(i), true))
        << ids[i];
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(table.find(std::string(ids[i])), i) << ids[i];  // a copy: compared, not by address
    EXPECT_EQ(table.tryEmplace(ids[i], 99).second, false) << ids[i];
  }
  EXPECT_EQ(table.find("TB_BaconUps_1_Z_2_Tail_G"), CardIDs::kNone);
  EXPECT_EQ(table.find("BG25_00"), CardIDs::kNone);
}

}  // namespace
}  // namespace mirkle

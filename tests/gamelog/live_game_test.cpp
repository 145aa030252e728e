#include "gamelog/live_game.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "support/log_lines.h"

namespace mirkle {
namespace {

using test_support::linesOf;
using test_support::readFixture;
using test_support::readFixtureFile;
using test_support::sharedFixturePath;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

GameLogParser fixedParser() {
  return newGameLogParser(
      [] { return absl::FromCivil(absl::CivilSecond(2026, 3, 1, 12, 0, 0), absl::UTCTimeZone()); });
}

// The parser and the model beside it, fed line by line as the scan feeds them.
struct Followed {
  GameLogParser parser = fixedParser();
  LiveGame live{parser};

  void feed(const std::vector<std::string>& lines, size_t count = SIZE_MAX) {
    for (size_t i = 0; i < lines.size() && i < count; ++i) parser.feedPower(lines[i]);
  }
};

const LivePlayer* player(const LiveGameState& s, int64_t id) {
  for (const auto& p : s.players) {
    if (p.playerID == id) return &p;
  }
  return nullptr;
}

std::vector<std::string> cardsOf(const std::vector<LiveMinion>& minions) {
  std::vector<std::string> out;
  for (const auto& m : minions) out.push_back(m.cardID);
  return out;
}

// The real Battlegrounds logs of real clients (2023–2025), solo and Duos, cut mid-game.
constexpr char kTrinkets[] = "logs/bg/zth_bg_solo_219846_trinkets_reroll_cut_turn9.Power.log";
constexpr char kDuos[] = "logs/bg/zth_bg_duos_198037_cut_turn7.Power.log";
constexpr char kAnomaly[] = "logs/bg/zth_bg_solo_183876_anomaly_heropick_cut.Power.log";
constexpr char kZhCN[] = "logs/bg/oridata_bg_190416_zhCN_heropick_truncated.Power.log";
constexpr char kBuddies[] = "logs/bg/pegielm_bg_2024_partial.Power.log";

// These logs are read from the shared fixture folder beside the checkout.
#define SKIP_WITHOUT(rel)                                                                    \
  do {                                                                                       \
    if (!::mirkle::test_support::haveSharedFixture(rel)) {                                   \
      GTEST_SKIP() << (rel) << " is read from " << MIRKLE_SHARED_FIXTURES_DIR << ", absent"; \
    }                                                                                        \
  } while (false)

struct AtLine {
  const char* name;
  const char* log;  // under the shared fixture folder
  size_t lines;     // the first this many lines are fed
  std::function<void(const LiveGameState&)> check;
};

void PrintTo(const AtLine& c, std::ostream* os) { *os << c.name; }

class RealLogAtLine : public ::testing::TestWithParam<AtLine> {};

TEST_P(RealLogAtLine, ShowsTheGameAsItStood) {
  const AtLine& c = GetParam();
  SKIP_WITHOUT(c.log);
  Followed f;
  f.feed(linesOf(readFixtureFile(sharedFixturePath(c.log))), c.lines);
  const LiveGameState s = f.live.state();
  EXPECT_TRUE(s.battlegrounds);
  EXPECT_FALSE(s.spectated);
  c.check(s);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RealLogAtLine,
    ::testing::Values(
        AtLine{"AnomalyBeforeTheOffer", kAnomaly, 100,
               [](const LiveGameState& s) {
                 EXPECT_EQ(s.anomalyDbf, 103078);
                 EXPECT_EQ(s.phase, LivePhase::HeroChoice);
                 EXPECT_THAT(s.offeredHeroes, IsEmpty());
               }},
        AtLine{"HeroOffersDuringTheChoice", kAnomaly, 1386,
               [](const LiveGameState& s) {
                 EXPECT_EQ(s.localPlayerID, 4);
                 EXPECT_THAT(s.offeredHeroes,
                             UnorderedElementsAre("TB_BaconShop_HERO_67", "TB_BaconShop_HERO_12",
                                                  "TB_BaconShop_HERO_702", "TB_BaconShop_HERO_33"));
                 EXPECT_EQ(s.pickedHero, "");
                 EXPECT_EQ(s.turn, 0);
                 // The local player holds no hero yet: the placeholder is not named.
                 const LivePlayer* me = player(s, 4);
                 ASSERT_NE(me, nullptr);
                 EXPECT_EQ(me->heroID, "");
               }},
        AtLine{"SkinsOfferedAndPickedCountAsTheirBaseHero", kZhCN, 3015,
               [](const LiveGameState& s) {
                 EXPECT_THAT(s.offeredHeroes,
                             UnorderedElementsAre("BG26_HERO_102", "TB_BaconShop_HERO_27",
                                                  "TB_BaconShop_HERO_36", "TB_BaconShop_HERO_95"));
                 EXPECT_THAT(s.offeredCardIDs, ::testing::Contains("TB_BaconShop_HERO_95_SKIN_D"));
                 EXPECT_EQ(s.pickedCardID, "TB_BaconShop_HERO_36_SKIN_F");
                 EXPECT_EQ(s.pickedHero, "TB_BaconShop_HERO_36");
                 const LivePlayer* me = player(s, 3);
                 ASSERT_NE(me, nullptr);
                 EXPECT_TRUE(me->local);
                 EXPECT_EQ(me->heroID, "TB_BaconShop_HERO_36");
                 EXPECT_EQ(me->heroCardID, "TB_BaconShop_HERO_36_SKIN_F");
                 EXPECT_EQ(s.phase, LivePhase::Shop);
               }},
        AtLine{"ModesBeforeAnyHero", kTrinkets, 300,
               [](const LiveGameState& s) {
                 EXPECT_THAT(s.modes, ElementsAre("BACON_MULLIGAN_HERO_REROLL_ACTIVE",
                                                  "BACON_TRINKETS_ACTIVE"));
                 EXPECT_EQ(s.anomalyDbf, 0);
                 EXPECT_EQ(s.localPlayerID, 1);  // the one player with a game account
               }},
        AtLine{"OffersBeforeThePick", kTrinkets, 1000,
               [](const LiveGameState& s) {
                 EXPECT_THAT(s.offeredCardIDs,
                             UnorderedElementsAre("BG31_HERO_006", "TB_BaconShop_HERO_17_SKIN_C",
                                                  "BG21_HERO_000_SKIN_D", "TB_BaconShop_HERO_91"));
                 EXPECT_EQ(s.pickedHero, "");
               }},
        AtLine{
            "FirstCombat", kTrinkets, 6000,
            [](const LiveGameState& s) {
              EXPECT_EQ(s.pickedHero, "TB_BaconShop_HERO_17");
              EXPECT_EQ(s.turn, 1);
              EXPECT_EQ(s.phase, LivePhase::Combat);
              const LivePlayer* met = player(s, 5);
              ASSERT_NE(met, nullptr);
              EXPECT_EQ(met->heroID, "BG31_HERO_802");
              ASSERT_TRUE(met->lastMet.has_value());
              EXPECT_EQ(met->lastMet->turn, 1);
              EXPECT_THAT(met->lastMet->minions, ElementsAre(LiveMinion{"BG32_330", 3, 3, false}));
              EXPECT_THAT(s.tribesSeen, ElementsAre("PIRATE", "NAGA"));
            }},
        AtLine{"TurnFiveShop", kTrinkets, 29352,
               [](const LiveGameState& s) {
                 EXPECT_EQ(s.turn, 5);
                 EXPECT_EQ(s.phase, LivePhase::Shop);
                 EXPECT_EQ(s.tier, 3);
                 EXPECT_EQ(s.gold, 7);
                 EXPECT_EQ(s.nextOpponentID, 3);
                 EXPECT_THAT(cardsOf(s.board), ElementsAre("BG29_611", "BG29_611", "BG26_135"));
                 // The leaderboard in place order, with health, armour and tier.
                 ASSERT_EQ(s.players.size(), 8u);
                 std::vector<int64_t> order;
                 for (const auto& p : s.players) order.push_back(p.playerID);
                 EXPECT_THAT(order, ElementsAre(1, 8, 6, 4, 5, 3, 2, 7));
                 const LivePlayer* last = player(s, 7);
                 EXPECT_EQ(last->health, 27);
                 EXPECT_EQ(last->armor, 0);
                 EXPECT_EQ(last->tier, 3);
                 EXPECT_FALSE(last->out);
                 EXPECT_EQ(player(s, 1)->armor, 14);
                 // Boards met: a golden minion, an empty board, a full one, each on its turn.
                 EXPECT_THAT(player(s, 6)->lastMet->minions,
                             ElementsAre(LiveMinion{"BG32_236_G", 2, 2, true}));
                 EXPECT_EQ(player(s, 6)->lastMet->turn, 2);
                 EXPECT_THAT(player(s, 7)->lastMet->minions, IsEmpty());
                 EXPECT_EQ(player(s, 2)->lastMet->turn, 4);
                 EXPECT_THAT(
                     cardsOf(player(s, 2)->lastMet->minions),
                     ElementsAre("BG32_331", "BG32_331", "BG30_756", "BG32_330", "BG32_330"));
                 EXPECT_FALSE(player(s, 8)->lastMet.has_value());
                 EXPECT_THAT(s.tribesSeen, ElementsAre("PIRATE", "NAGA", "MECHANICAL", "DEMON",
                                                       "MURLOC", "DRAGON"));
                 EXPECT_THAT(s.trinkets, IsEmpty());  // the slots are offers, not trinkets yet
               }},
        AtLine{"DuosTeams", kDuos, 29359,
               [](const LiveGameState& s) {
                 EXPECT_TRUE(s.duos);
                 EXPECT_EQ(s.localPlayerID, 4);
                 EXPECT_THAT(s.offeredHeroes,
                             ElementsAre("BG20_HERO_202", "TB_BaconShop_HERO_702"));
                 EXPECT_EQ(s.pickedHero, "BG20_HERO_202");
                 std::map<int, std::vector<int64_t>> teams;
                 for (const auto& p : s.players) teams[p.team].push_back(p.playerID);
                 EXPECT_THAT(teams[4], UnorderedElementsAre(3, 4));
                 EXPECT_THAT(teams[1], UnorderedElementsAre(7, 8));
                 EXPECT_EQ(teams.size(), 4u);
                 // Both players of a team met in one combat, one after the other.
                 EXPECT_EQ(player(s, 7)->lastMet->turn, 2);
                 EXPECT_EQ(player(s, 8)->lastMet->turn, 2);
                 EXPECT_THAT(s.tribesSeen, ElementsAre("QUILBOAR", "MECHANICAL", "MURLOC", "NAGA"));
               }},
        AtLine{"BuddyAndAPlayerOut", kBuddies, 10573,
               [](const LiveGameState& s) {
                 EXPECT_THAT(s.modes, ElementsAre("BACON_BUDDY_ENABLED"));
                 EXPECT_EQ(s.buddyDbf, 98650);
                 const LivePlayer* gone = player(s, 7);
                 ASSERT_NE(gone, nullptr);
                 EXPECT_TRUE(gone->out);
                 EXPECT_EQ(gone->place, 8);
                 EXPECT_EQ(gone->health, 0);
                 EXPECT_EQ(s.phase, LivePhase::Combat);
               }}),
    [](const auto& row) { return std::string(row.param.name); });

// --- Complete games (in the repository's fixtures) --------------------------------------------

TEST(LiveGameEnd, KeepsTheFinishedGameWithEveryPlaceUntilTheNextStarts) {
  Followed f;
  f.feed(linesOf(readFixture("logs/bg-converted/battlegrounds_aranna/Power.log")));
  ASSERT_EQ(f.parser.take().size(), 1u);  // the parser recorded it and forgot its entities
  const LiveGameState s = f.live.state();
  ASSERT_TRUE(s.battlegrounds);
  EXPECT_EQ(s.phase, LivePhase::Over);
  const LivePlayer* me = player(s, 4);
  ASSERT_NE(me, nullptr);
  EXPECT_TRUE(me->local);
  EXPECT_TRUE(me->out);
  EXPECT_EQ(me->place, 7);
  // The hero changed entity and card in the game; the pick stays the one chosen.
  EXPECT_EQ(me->heroID, "TB_BaconShop_HERO_59t");
  EXPECT_EQ(s.pickedHero, "TB_BaconShop_HERO_59");
  std::vector<int64_t> out;
  for (const auto& p : s.players) {
    if (p.out) out.push_back(p.playerID);
  }
  EXPECT_THAT(out, UnorderedElementsAre(3, 4, 5));
  EXPECT_EQ(player(s, 8)->place, 1);
  EXPECT_THAT(s.tribesSeen, ElementsAre("MECHANICAL", "DRAGON", "DEMON", "PIRATE", "BEAST"));

  // The next game replaces it as soon as it starts.
  const auto next =
      linesOf(readFixture("logs/bg-converted/battlegrounds_no_opponent_is_KelThuzad/"
                          "Power.log"));
  f.feed(next, 300);
  const LiveGameState n = f.live.state();
  EXPECT_EQ(n.phase, LivePhase::HeroChoice);
  EXPECT_THAT(n.tribesSeen, IsEmpty());
  for (const auto& p : n.players) EXPECT_FALSE(p.lastMet.has_value());
}

TEST(LiveGameEnd, ATokenOnTheBoardAndAnEmptyBoardMet) {
  Followed f;
  const auto lines =
      linesOf(readFixture("logs/bg-converted/battlegrounds_no_opponent_is_KelThuzad/Power.log"));
  f.feed(lines);
  const LiveGameState s = f.live.state();
  EXPECT_EQ(s.phase, LivePhase::Over);
  EXPECT_THAT(cardsOf(s.board),
              ElementsAre("CFM_315", "CFM_315t", "GIL_681", "GIL_681", "EX1_531"));
  EXPECT_EQ(player(s, 7)->place, 6);
  EXPECT_THAT(player(s, 1)->lastMet->minions,
              ElementsAre(LiveMinion{"CFM_316", 4, 3, false}, LiveMinion{"EX1_162", 3, 3, false},
                          LiveMinion{"CFM_316", 4, 2, false}, LiveMinion{"EX1_162", 3, 3, false},
                          LiveMinion{"EX1_531", 3, 2, false}));
  EXPECT_EQ(player(s, 1)->lastMet->turn, 4);
}

// --- Not a Battlegrounds game ------------------------------------------------------------------

TEST(LiveGameOtherMode, ShowsNothingEvenAfterABattlegroundsGame) {
  for (const char* log : {"logs/negative/186852_ranked_wild_2023.power.log",
                          "logs/negative/93227_mercenaries_pvp_2021.power.log"}) {
    SCOPED_TRACE(log);
    Followed f;
    f.feed(
        linesOf(readFixture("logs/bg-converted/battlegrounds_defeated_after_turn_three/"
                            "Power.log")));
    ASSERT_TRUE(f.live.state().battlegrounds);
    const auto other = linesOf(readFixture(log));
    f.feed(other, 400);  // that game is under way
    const LiveGameState s = f.live.state();
    EXPECT_FALSE(s.battlegrounds);
    EXPECT_THAT(s.players, IsEmpty());
    f.feed(std::vector<std::string>(other.begin() + 400, other.end()));  // and over
    EXPECT_FALSE(f.live.state().battlegrounds);
  }
}

TEST(LiveGameOtherMode, NoGameShowsNothing) {
  Followed f;
  f.feed({"D 10:00:00.0000000 GameState.DebugPrintPower() - junk", "not a log line"});
  EXPECT_FALSE(f.live.state().battlegrounds);
}

// --- Spectating, reconnecting: real lines put together ------------------------------------------

TEST(LiveGameSpectated, IsMarkedSpectated) {
  SKIP_WITHOUT(kAnomaly);
  Followed f;
  // The spectating marker as the client writes it (from a real spectating session), then a
  // real Battlegrounds game.
  f.feed({"D 09:51:20.2819610 ================== Begin Spectating 1st player =================="});
  f.feed(linesOf(readFixtureFile(sharedFixturePath(kAnomaly))));
  const LiveGameState s = f.live.state();
  EXPECT_TRUE(s.battlegrounds);
  EXPECT_TRUE(s.spectated);
  EXPECT_EQ(s.anomalyDbf, 103078);

  // Leaving it ends it; it stays the spectated game it was.
  f.feed({"D 09:52:13.2283580 ================== End Spectator Mode =================="});
  const LiveGameState left = f.live.state();
  EXPECT_EQ(left.phase, LivePhase::Over);
  EXPECT_TRUE(left.spectated);
  EXPECT_EQ(left.anomalyDbf, 103078);
}

// The game's lines with their stamps moved on by `minutes` (a dump written later in the game).
std::vector<std::string> later(std::vector<std::string> lines, int minutes) {
  for (auto& l : lines) {
    // "D hh:mm:ss…": the minutes are characters 5 and 6.
    if (l.size() < 8 || l[1] != ' ' || l[4] != ':') continue;
    int m = (l[5] - '0') * 10 + (l[6] - '0') + minutes;
    int h = (l[2] - '0') * 10 + (l[3] - '0') + m / 60;
    m %= 60;
    l[2] = static_cast<char>('0' + h / 10);
    l[3] = static_cast<char>('0' + h % 10);
    l[5] = static_cast<char>('0' + m / 10);
    l[6] = static_cast<char>('0' + m % 10);
  }
  return lines;
}

TEST(LiveGameReconnect, ADumpMidGameRebuildsTheStateAndKeepsWhatOnlyTheGameSoFarShowed) {
  SKIP_WITHOUT(kTrinkets);
  const auto lines = linesOf(readFixtureFile(sharedFixturePath(kTrinkets)));
  // The client reconnects: a fresh CREATE_GAME and its dump, here the game's own opening through
  // the hero choice, written five minutes on; or, with another seed, another game's.
  const auto dump = later(std::vector<std::string>(lines.begin(), lines.begin() + 1700), 5);
  auto otherGame = dump;
  for (auto& l : otherGame) {
    if (auto at = l.find("tag=GAME_SEED value="); at != std::string::npos) l += "7";
  }
  for (bool sameGame : {true, false}) {
    SCOPED_TRACE(sameGame ? "the same game" : "another game");
    Followed f;
    f.feed(lines, 12000);  // turn 3: boards met, tribes seen
    const LiveGameState before = f.live.state();
    ASSERT_EQ(before.turn, 3);
    ASSERT_FALSE(before.tribesSeen.empty());
    const uint64_t revision = f.live.revision();

    f.feed(sameGame ? dump : otherGame);
    const LiveGameState s = f.live.state();
    EXPECT_GT(f.live.revision(), revision);
    EXPECT_TRUE(s.battlegrounds);
    // What the dump tells.
    EXPECT_EQ(s.turn, 0);
    EXPECT_EQ(s.phase, LivePhase::HeroChoice);
    EXPECT_THAT(s.modes, ElementsAre("BACON_MULLIGAN_HERO_REROLL_ACTIVE", "BACON_TRINKETS_ACTIVE"));
    EXPECT_EQ(s.offeredCardIDs.size(), 4u);
    EXPECT_EQ(s.pickedHero, "TB_BaconShop_HERO_17");
    ASSERT_EQ(s.players.size(), 8u);
    const LivePlayer* met = player(s, 5);
    ASSERT_NE(met, nullptr);
    // What only the lines before it showed.
    if (sameGame) {
      EXPECT_EQ(s.tribesSeen, before.tribesSeen);
      ASSERT_TRUE(met->lastMet.has_value());
      EXPECT_EQ(met->lastMet, player(before, 5)->lastMet);
    } else {
      EXPECT_THAT(s.tribesSeen, IsEmpty());
      for (const auto& p : s.players) EXPECT_FALSE(p.lastMet.has_value());
    }
  }
}

// --- Made-up excerpts for what the real logs lack -----------------------------------------------

// The start of a game: the game entity with `gameTags`, the local player (with an account) and
// the tavern, then four heroes offered to the local player.
std::vector<std::string> openingWith(const std::vector<std::string>& gameTags) {
  std::vector<std::string> l = {
      "D 10:00:00.0000000 GameState.DebugPrintPower() - CREATE_GAME",
      "D 10:00:00.0000000 GameState.DebugPrintPower() -     GameEntity EntityID=1",
      "D 10:00:00.0000000 GameState.DebugPrintPower() -         tag=CARDTYPE value=GAME",
  };
  for (const auto& t : gameTags) {
    l.push_back("D 10:00:00.0000000 GameState.DebugPrintPower() -         " + t);
  }
  for (const char* s : {
           "    Player EntityID=2 PlayerID=1 GameAccountId=[hi=1441151 lo=1]",
           "        tag=CARDTYPE value=PLAYER",
           "        tag=HERO_ENTITY value=10",
           "    Player EntityID=3 PlayerID=9 GameAccountId=[hi=0 lo=0]",
           "        tag=CARDTYPE value=PLAYER",
           "        tag=BACON_DUMMY_PLAYER value=1",
           "FULL_ENTITY - Creating ID=10 CardID=TB_BaconShop_HERO_PH",
           "    tag=CONTROLLER value=1",
           "    tag=CARDTYPE value=HERO",
           "    tag=ZONE value=PLAY",
       }) {
    l.push_back(std::string("D 10:00:00.0000000 GameState.DebugPrintPower() - ") + s);
  }
  int id = 20;
  for (const char* hero : {"TB_BaconShop_HERO_12", "TB_BaconShop_HERO_33", "BG20_HERO_202",
                           "TB_BaconShop_HERO_17_SKIN_C"}) {
    const std::string pre = "D 10:00:01.0000000 GameState.DebugPrintPower() - ";
    l.push_back(pre + "FULL_ENTITY - Creating ID=" + std::to_string(id++) + " CardID=" + hero);
    l.push_back(pre + "    tag=CONTROLLER value=1");
    l.push_back(pre + "    tag=CARDTYPE value=HERO");
    l.push_back(pre + "    tag=BACON_HERO_CAN_BE_DRAFTED value=1");
    l.push_back(pre + "    tag=ZONE value=HAND");
  }
  l.push_back("D 10:00:01.0000000 GameState.DebugPrintGame() - GameType=GT_BATTLEGROUNDS");
  return l;
}

TEST(LiveGameLobby, QuestsSwitchedOnInTheGameEntityAndATrinketBought) {
  Followed f;
  f.feed(openingWith({"tag=BACON_QUESTS_ACTIVE value=1", "tag=BACON_GLOBAL_ANOMALY_DBID value=42",
                      "tag=BACON_COMBAT_DAMAGE_CAP_ENABLED value=1"}));
  f.feed({
      "D 10:00:30.0000000 GameState.DebugPrintPower() - FULL_ENTITY - Creating ID=40 "
      "CardID=BG24_Quest_111",
      "D 10:00:30.0000000 GameState.DebugPrintPower() -     tag=CONTROLLER value=1",
      "D 10:00:30.0000000 GameState.DebugPrintPower() -     tag=CARDTYPE value=SPELL",
      "D 10:00:30.0000000 GameState.DebugPrintPower() -     tag=QUEST value=1",
      "D 10:00:30.0000000 GameState.DebugPrintPower() -     tag=ZONE value=PLAY",
  });
  // A trinket slot as the real 2025 logs hold it, and a trinket bought into it.
  for (const char* trinket : {"41 CardID=BG30_Trinket_1st", "42 CardID=BG30_MagicItem_439"}) {
    const std::string pre = "D 10:00:31.0000000 GameState.DebugPrintPower() - ";
    f.feed({pre + "FULL_ENTITY - Creating ID=" + trinket, pre + "    tag=CONTROLLER value=1",
            pre + "    tag=CARDTYPE value=BATTLEGROUND_TRINKET", pre + "    tag=ZONE value=PLAY"});
  }
  f.feed(
      {"D 10:00:31.0000000 GameState.DebugPrintPower() - TAG_CHANGE Entity=41 "
       "tag=BACON_IS_POTENTIAL_TRINKET value=1 "});
  const LiveGameState s = f.live.state();
  EXPECT_THAT(s.modes, ElementsAre("BACON_QUESTS_ACTIVE"));  // a rule is not a mode
  EXPECT_EQ(s.anomalyDbf, 42);
  EXPECT_THAT(s.quests, ElementsAre("BG24_Quest_111"));
  EXPECT_THAT(s.trinkets, ElementsAre("BG30_MagicItem_439"));
}

// A rerolled offer: the game either turns the offered hero into another card or takes it from
// the hand and offers a new one; either way every hero shown stays listed, in the order shown.
TEST(LiveGameReroll, EveryOfferShownIsKeptAndThePickIsTheChosenOne) {
  const std::string pre = "D 10:00:05.0000000 GameState.DebugPrintPower() - ";
  const std::vector<std::vector<std::string>> rerolls = {
      {pre + "CHANGE_ENTITY - Updating Entity=[entityName=x id=21 zone=HAND zonePos=2 "
             "cardId=TB_BaconShop_HERO_33 player=1] CardID=BG22_HERO_000"},
      {pre + "TAG_CHANGE Entity=21 tag=ZONE value=SETASIDE",
       pre + "FULL_ENTITY - Creating ID=30 CardID=BG22_HERO_000",
       pre + "    tag=CONTROLLER value=1", pre + "    tag=CARDTYPE value=HERO",
       pre + "    tag=ZONE value=HAND"},
  };
  for (const auto& reroll : rerolls) {
    SCOPED_TRACE(reroll.front());
    Followed f;
    f.feed(openingWith({}));
    EXPECT_EQ(f.live.state().offeredHeroes.size(), 4u);
    f.feed(reroll);
    f.feed({pre + "TAG_CHANGE Entity=23 tag=ZONE value=PLAY",
            pre + "TAG_CHANGE Entity=2 tag=HERO_ENTITY value=23"});
    const LiveGameState s = f.live.state();
    EXPECT_THAT(s.offeredHeroes,
                ElementsAre("TB_BaconShop_HERO_12", "TB_BaconShop_HERO_33", "BG20_HERO_202",
                            "TB_BaconShop_HERO_17", "BG22_HERO_000"));
    EXPECT_EQ(s.pickedCardID, "TB_BaconShop_HERO_17_SKIN_C");
    EXPECT_EQ(s.pickedHero, "TB_BaconShop_HERO_17");
  }
}

TEST(LiveGameEnd, ConcedingPutsTheLocalPlayerOutAtTheirPlace) {
  const std::string pre = "D 10:03:00.0000000 GameState.DebugPrintPower() - ";
  Followed f;
  f.feed(openingWith({}));
  f.feed({pre + "TAG_CHANGE Entity=23 tag=ZONE value=PLAY",
          pre + "TAG_CHANGE Entity=2 tag=HERO_ENTITY value=23",
          pre + "TAG_CHANGE Entity=23 tag=HEALTH value=30",
          pre + "TAG_CHANGE Entity=23 tag=PLAYER_ID value=1",
          pre + "TAG_CHANGE Entity=23 tag=PLAYER_LEADERBOARD_PLACE value=5",
          pre + "TAG_CHANGE Entity=1 tag=TURN value=5"});
  ASSERT_EQ(f.live.state().phase, LivePhase::Shop);
  f.feed({pre + "TAG_CHANGE Entity=2 tag=PLAYSTATE value=CONCEDED"});
  const LiveGameState s = f.live.state();
  EXPECT_EQ(s.phase, LivePhase::Over);
  ASSERT_EQ(s.players.size(), 1u);
  EXPECT_TRUE(s.players[0].out);
  EXPECT_EQ(s.players[0].place, 5);
  EXPECT_EQ(s.players[0].health, 30);
}

TEST(LiveGameRevision, MovesOnChangesOnly) {
  Followed f;
  f.feed(openingWith({}));
  const uint64_t r = f.live.revision();
  const std::string pre = "D 10:00:05.0000000 GameState.DebugPrintPower() - ";
  f.feed({pre + "TAG_CHANGE Entity=20 tag=ZONE value=HAND",           // as it was
          pre + "TAG_CHANGE Entity=20 tag=LAST_AFFECTED_BY value=3",  // not shown
          "D 10:00:05.0000000 PowerProcessor.EndCurrentTaskList() - m_currentTaskList=9"});
  EXPECT_EQ(f.live.revision(), r);
  f.feed({pre + "TAG_CHANGE Entity=20 tag=ARMOR value=5"});
  EXPECT_GT(f.live.revision(), r);
}

}  // namespace
}  // namespace mirkle

#include "gamelog/parser.h"

#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/fixtures.h"
#include "support/log_lines.h"

namespace mirkle {
namespace {

using test_support::linesOf;
using test_support::readFixture;
using test_support::readFixtureFile;
using test_support::sharedFixturePath;

GameLogParser fixedParser() {
  return newGameLogParser(
      [] { return absl::FromCivil(absl::CivilSecond(2026, 3, 1, 12, 0, 0), absl::UTCTimeZone()); });
}

void feedPower(GameLogParser& p, const std::vector<std::string>& lines) {
  for (const auto& l : lines) p.feedPower(l);
}
void feedScreen(GameLogParser& p, const std::vector<std::string>& lines) {
  for (const auto& l : lines) p.feedScreen(l);
}

// --- Real games ---------------------------------------------------------------------------

class ConvertedGame : public ::testing::TestWithParam<const char*> {};

TEST_P(ConvertedGame, YieldsTheExpectedMatchWhicheverLogComesFirst) {
  const std::string dir = std::string("logs/bg-converted/") + GetParam() + "/";
  const auto expected = nlohmann::json::parse(readFixture(dir + "expected.json"));
  const auto power = linesOf(readFixture(dir + "Power.log"));
  const auto screen = linesOf(readFixture(dir + "LoadingScreen.log"));
  ASSERT_FALSE(power.empty());

  for (bool powerFirst : {true, false}) {
    SCOPED_TRACE(powerFirst ? "Power.log first" : "LoadingScreen.log first");
    auto p = fixedParser();
    if (powerFirst) {
      feedPower(p, power);
      feedScreen(p, screen);
    } else {
      feedScreen(p, screen);
      feedPower(p, power);
    }
    auto got = p.take();
    ASSERT_EQ(got.size(), 1u);
    const Match& m = got[0];
    EXPECT_EQ(m.heroID, expected["hero_id"].get<std::string>());
    EXPECT_EQ(m.place, expected["final_place"].get<int>());
    EXPECT_EQ(m.duos, expected["game_type"].get<std::string>() == "duos");
    EXPECT_EQ(m.boardIDs, expected["final_board"].get<std::vector<std::string>>());
    EXPECT_EQ(m.playerName, expected["player_name"].get<std::string>());
    EXPECT_EQ(m.account, m.playerName);
    EXPECT_EQ(m.heroDbf, 0);
    EXPECT_FALSE(m.friendly);
    EXPECT_TRUE(m.tribes.empty());
    EXPECT_TRUE(p.take().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ConvertedGame,
                         ::testing::Values("battlegrounds_defeated_after_turn_three",
                                           "battlegrounds_no_opponent_is_KelThuzad",
                                           "battlegrounds_aranna"));

TEST(ConvertedGameDetails, GameEntityIsNot1AndStartIsTheCreateGameStamp) {
  auto p = fixedParser();
  feedPower(
      p,
      linesOf(readFixture("logs/bg-converted/battlegrounds_defeated_after_turn_three/Power.log")));
  auto got = p.take();
  ASSERT_EQ(got.size(), 1u);
  // CREATE_GAME at 17:41:57.2812010, read at noon: the previous day's evening.
  EXPECT_EQ(got[0].start,
            absl::FromCivil(absl::CivilSecond(2026, 2, 28, 17, 41, 57), absl::UTCTimeZone()) +
                absl::Nanoseconds(281201000));
  EXPECT_EQ(got[0].place, 8);
}

// A game cut before its end (reconnect: a new CREATE_GAME; disconnect: leaving GAMEPLAY) only
// shows a running standing as the hero's place, so it must not be recorded.
TEST(InterruptedGame, IsDroppedOnNewCreateGameOrLeavingGameplay) {
  auto power =
      linesOf(readFixture("logs/bg-converted/battlegrounds_no_opponent_is_KelThuzad/Power.log"));
  size_t end = 0;
  for (size_t i = 0; i < power.size(); ++i) {
    if (power[i].find("tag=STATE value=COMPLETE") != std::string::npos) end = i;
  }
  ASSERT_GT(end, 0u);
  power.resize(end);

  {
    auto p = fixedParser();
    feedPower(p, power);
    ASSERT_TRUE(p.inGame());
    p.feedPower("D 23:59:00.0000000 GameState.DebugPrintPower() - CREATE_GAME");
    EXPECT_TRUE(p.take().empty());
    EXPECT_TRUE(p.inGame());
  }
  {
    auto p = fixedParser();
    feedPower(p, power);
    p.feedScreen(
        "D 15:10:00.0000000 LoadingScreen.OnSceneUnloaded() - prevMode=GAMEPLAY "
        "currMode=BACON");
    EXPECT_TRUE(p.take().empty());
    EXPECT_FALSE(p.inGame());
  }
  {  // The same cut with its end line put back is recorded.
    auto p = fixedParser();
    feedPower(p, power);
    p.feedPower(
        "D 14:59:50.9291180 GameState.DebugPrintPower() - TAG_CHANGE Entity=GameEntity "
        "tag=STATE value=COMPLETE ");
    EXPECT_EQ(p.take().size(), 1u);
  }
}

void expectNoMatch(const std::string& text) {
  auto p = fixedParser();
  feedPower(p, linesOf(text));
  // Whatever is still open is ended the way the client ends a game.
  p.feedScreen(
      "D 23:59:59.0000000 LoadingScreen.OnSceneUnloaded() - prevMode=GAMEPLAY "
      "currMode=HUB");
  EXPECT_THAT(p.take(), ::testing::IsEmpty());
}

class NoMatchLog : public ::testing::TestWithParam<const char*> {};

TEST_P(NoMatchLog, YieldsNothing) { expectNoMatch(readFixture(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Fixtures, NoMatchLog,
                         ::testing::Values("logs/negative/186852_ranked_wild_2023.power.log",
                                           "logs/negative/93227_mercenaries_pvp_2021.power.log"));

// Real client logs of unfinished Battlegrounds games, spectating and reconnecting.
class NoMatchSharedLog : public ::testing::TestWithParam<const char*> {};

TEST_P(NoMatchSharedLog, YieldsNothing) {
  MIRKLE_SKIP_WITHOUT_SHARED_FIXTURE(GetParam());
  expectNoMatch(readFixtureFile(sharedFixturePath(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, NoMatchSharedLog,
    ::testing::Values("logs/bg/oridata_bg_190416_zhCN_heropick_truncated.Power.log",
                      "logs/bg/pegielm_bg_2024_partial.Power.log",
                      "logs/negative/hs_analysis_2026-04-23/game1_ranked_slice.Power.log",
                      "logs/negative/hsreplay_reconnect.log",
                      "logs/negative/hsreplay_spectate_1.log",
                      "logs/negative/hsreplay_spectator.log"));

TEST(NoMatchLog, ScreenLogOfARealSessionStartsAndEndsWithoutMatch) {
  constexpr char kScreen[] = "logs/negative/hs_analysis_2026-04-23/LoadingScreen.log";
  MIRKLE_SKIP_WITHOUT_SHARED_FIXTURE(kScreen);
  auto p = fixedParser();
  feedScreen(p, linesOf(readFixtureFile(sharedFixturePath(kScreen))));
  EXPECT_TRUE(p.take().empty());
}

// --- Duos ------------------------------------------------------------------------------------

TEST(Duos, RecognisedFromDebugPrintGameAndFromTeamTag) {
  const std::string data = std::string(MIRKLE_TEST_DATA_DIR) + "/";
  for (const char* file : {"duos_gametype.Power.log", "duos_team_tag.Power.log"}) {
    SCOPED_TRACE(file);
    auto p = fixedParser();
    feedPower(p, linesOf(readFixtureFile(data + file)));
    auto got = p.take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].duos);
    EXPECT_EQ(got[0].place, 4);  // the log says 6: duos places stop at 4
    EXPECT_EQ(got[0].heroID, "TB_BaconShop_HERO_36");
  }
}

TEST(Duos, UneditedExcerptIsSolo) {
  // The excerpt the duos files were edited from: same lines, solo game type, no team tag.
  auto lines =
      linesOf(readFixtureFile(std::string(MIRKLE_TEST_DATA_DIR) + "/duos_gametype.Power.log"));
  for (auto& l : lines) {
    if (auto at = l.find("GT_BATTLEGROUNDS_DUO"); at != std::string::npos) {
      l.erase(at + std::string("GT_BATTLEGROUNDS").size(), 4);
    }
  }
  auto p = fixedParser();
  feedPower(p, lines);
  auto got = p.take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(got[0].duos);
  EXPECT_EQ(got[0].place, 6);
}

// --- Small hand-made games -------------------------------------------------------------------

struct MiniGame {
  std::vector<std::string> lines;
  void add(const std::string& time, const std::string& body) {
    lines.push_back("D " + time + " GameState.DebugPrintPower() - " + body);
  }
};

// Two players; local player "Me#1" with player id 5, entity 2; hero entity 10.
MiniGame baseGame(const std::string& place) {
  MiniGame g;
  g.add("20:00:00.0", "CREATE_GAME");
  g.add("20:00:00.0", "    GameEntity EntityID=1");
  g.add("20:00:00.0", "    Player EntityID=2 PlayerID=5 GameAccountId=[hi=1 lo=2]");
  g.add("20:00:00.0", "    Player EntityID=3 PlayerID=6 GameAccountId=[hi=1 lo=3]");
  g.lines.push_back("D 20:00:00.1 GameState.DebugPrintGame() - PlayerID=5, PlayerName=Me#1");
  g.lines.push_back("D 20:00:00.1 GameState.DebugPrintGame() - PlayerID=6, PlayerName=Bob");
  g.add("20:00:01.0", "FULL_ENTITY - Creating ID=10 CardID=TB_BaconShop_HERO_36_SKIN_A_G");
  g.add("20:00:01.0", "    tag=CONTROLLER value=5");
  g.add("20:00:01.0", "    tag=PLAYER_LEADERBOARD_PLACE value=" + place);
  g.lines.push_back(
      "D 20:00:02.0 GameState.DebugPrintEntityChoices() - id=1 Player=Me#1 "
      "TaskList= ChoiceType=MULLIGAN");
  g.add("20:00:03.0", "FULL_ENTITY - Creating ID=11 CardID=BGS_004");
  g.add("20:00:03.0", "    tag=CONTROLLER value=5");
  g.add("20:00:03.0", "    tag=CARDTYPE value=MINION");
  g.add("20:00:03.0", "    tag=ZONE value=PLAY");
  return g;
}

void endGame(MiniGame& g) {
  g.add("20:10:00.0", "TAG_CHANGE Entity=GameEntity tag=STATE value=COMPLETE");
}

std::vector<Match> run(const MiniGame& g) {
  auto p = fixedParser();
  feedPower(p, g.lines);
  return p.take();
}

TEST(MiniGame, PlaceIsCappedAtEightInSolo) {
  auto g = baseGame("9");
  endGame(g);
  auto got = run(g);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].place, 8);
  EXPECT_EQ(got[0].heroID, "TB_BaconShop_HERO_36");
  EXPECT_EQ(got[0].boardIDs, std::vector<std::string>{"BGS_004"});
}

TEST(MiniGame, TheBoardIsInTableOrder) {
  auto g = baseGame("2");
  // Made in one order, placed in another; the one without a position goes last.
  g.add("20:00:04.0",
        "TAG_CHANGE Entity=[entityName=x id=11 zone=PLAY zonePos=0 cardId=BGS_004 player=5] "
        "tag=ZONE_POSITION value=3");
  for (const auto& [id, card, pos] :
       {std::tuple{"12", "BGS_001", "1"}, {"13", "BGS_002", ""}, {"14", "TB_BaconUps_003", "2"}}) {
    g.add("20:00:04.0", std::string("FULL_ENTITY - Creating ID=") + id + " CardID=" + card);
    g.add("20:00:04.0", "    tag=CONTROLLER value=5");
    g.add("20:00:04.0", "    tag=CARDTYPE value=MINION");
    g.add("20:00:04.0", "    tag=ZONE value=PLAY");
    if (*pos != '\0') g.add("20:00:04.0", std::string("    tag=ZONE_POSITION value=") + pos);
  }
  endGame(g);
  auto got = run(g);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].boardIDs,
            (std::vector<std::string>{"BGS_001", "TB_BaconUps_003", "BGS_004", "BGS_002"}));
}

TEST(MiniGame, LocalPlayerNeverNamedIsDropped) {
  auto g = baseGame("3");
  std::erase_if(g.lines, [](const std::string& l) {
    return l.find("DebugPrintEntityChoices") != std::string::npos;
  });
  endGame(g);
  EXPECT_TRUE(run(g).empty());
}

TEST(MiniGame, SpectatedGameNeverYieldsAMatch) {
  auto g = baseGame("3");
  g.lines.insert(g.lines.begin(), "D 19:59:59.0 ================== Begin Spectating 1st player");
  endGame(g);
  auto p = fixedParser();
  feedPower(p, g.lines);
  EXPECT_TRUE(p.take().empty());
  EXPECT_TRUE(p.spectator());
  p.feedPower("D 20:11:00.0 ================== End Spectator Mode ==================");
  EXPECT_FALSE(p.spectator());
  feedPower(p, [] {
    auto g2 = baseGame("2");
    endGame(g2);
    return g2.lines;
  }());
  EXPECT_EQ(p.take().size(), 1u);
}

TEST(MiniGame, ChangeEntityReplacesCardOnlyOnSkinnedHeroes) {
  auto g = baseGame("3");
  g.add("20:00:04.0", "TAG_CHANGE Entity=10 tag=BACON_SKIN value=1");
  g.add("20:00:04.0", "CHANGE_ENTITY - Updating Entity=10 CardID=TB_BaconShop_HERO_42_SKIN_B");
  g.add("20:00:04.0",
        "CHANGE_ENTITY - Updating Entity=[entityName=X id=11 zone=PLAY zonePos=1 cardId=BGS_004 "
        "player=5] CardID=BGS_999");
  endGame(g);
  auto got = run(g);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].heroID, "TB_BaconShop_HERO_42");
  EXPECT_EQ(got[0].boardIDs, std::vector<std::string>{"BGS_004"});
}

TEST(MiniGame, TagChangeByPlayerName) {
  {  // Known name: through name2pid and pid2ent to entity 2.
    auto g = baseGame("3");
    g.add("20:00:05.0", "TAG_CHANGE Entity=Me#1 tag=RESOURCES value=7");
    auto p = fixedParser();
    feedPower(p, g.lines);
    EXPECT_EQ(p.entities().at(2).tag("RESOURCES").first, "7");
  }
  {  // Unknown name with two player entities: ignored.
    auto g = baseGame("3");
    g.add("20:00:05.0", "TAG_CHANGE Entity=Stranger#9 tag=RESOURCES value=7");
    auto p = fixedParser();
    feedPower(p, g.lines);
    for (const auto& [id, e] : p.entities()) EXPECT_FALSE(e.tag("RESOURCES").second) << id;
  }
}

// The start is the game's creation in Power.log: the screen's Gameplay.Start a few seconds
// later neither starts a game nor moves the start, whichever log is read first.
TEST(MiniGame, OnlyTheGamesCreationStartsIt) {
  auto p = fixedParser();
  p.feedScreen("D 20:00:04.0 Gameplay.Start()");
  EXPECT_FALSE(p.inGame());
  p.feedPower("D 20:00:00.0 GameState.DebugPrintPower() - CREATE_GAME");
  p.feedPower("D 20:00:00.0 GameState.DebugPrintPower() -     GameEntity EntityID=1");
  p.feedScreen("D 20:00:04.0 Gameplay.Start()");
  // A restart would have emptied the entities.
  EXPECT_EQ(p.entities().count(1), 1u);
  p.feedPower("D 20:00:12.0 GameState.DebugPrintPower() - CREATE_GAME");
  EXPECT_EQ(p.entities().count(1), 0u);
  EXPECT_TRUE(p.inGame());
}

TEST(MiniGame, EventsAfterTheEndDoNotChangeTheResult) {
  auto g = baseGame("3");
  endGame(g);
  g.add("20:10:01.0", "TAG_CHANGE Entity=10 tag=PLAYER_LEADERBOARD_PLACE value=1");
  g.add("20:10:01.0", "TAG_CHANGE Entity=GameEntity tag=STATE value=RUNNING");
  g.add("20:10:01.0", "TAG_CHANGE Entity=GameEntity tag=STATE value=COMPLETE");
  auto got = run(g);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].place, 3);
}

// Runs of lines share a stamp; the game must start on the day the clock reached at its line,
// even when that stamp repeats on both sides of the day change.
TEST(MiniGame, RepeatedStampsAfterMidnightKeepTheNewDay) {
  auto g = baseGame("3");
  endGame(g);
  for (auto& l : g.lines) l = "D 00:00:05.0" + l.substr(l.find(' ', 2));
  std::vector<std::string> before(2, "D 23:59:58.0 GameState.DebugPrintPower() - Count=1");
  g.lines.insert(g.lines.begin(), before.begin(), before.end());
  auto got = run(g);
  ASSERT_EQ(got.size(), 1u);
  // Read at noon, 23:59:58 is the evening before; the repeated 00:00:05 is the next morning.
  EXPECT_EQ(got[0].start,
            absl::FromCivil(absl::CivilSecond(2026, 3, 1, 0, 0, 5), absl::UTCTimeZone()));
}

// --- Lines and stamps ------------------------------------------------------------------------

TEST(ParseLogLine, StampsAndRejections) {
  struct Case {
    std::string line;
    bool ok;
    int64_t nanos;
  };
  const std::vector<Case> cases = {
      {"D 01:02:03.5 x", true, 3'723'500'000'000},
      {"W 23:59:59.9999999 x\r", true, 86'399'999'999'900},
      {"D 00:00:00 x", true, 0},
      {"D 24:00:00.0 x", false, 0},
      {"D 10:60:00.0 x", false, 0},
      {"D 10:00:60.0 x", false, 0},
      {"D 10:00 x", false, 0},
      {"D 10:00:00:00 x", false, 0},
      {"D ::. x", false, 0},
      {"I 10:00:00.0 x", false, 0},
      {"D 10:00:00.0", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto got = parseLogLine(c.line);
    ASSERT_EQ(got.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(got->timeOfDay, absl::Nanoseconds(c.nanos));
      EXPECT_EQ(got->payload, "x");
    }
  }
}

TEST(SplitLogPayload, PartAfterFirstSeparator) {
  EXPECT_EQ(splitLogPayload("A() - b - c"), std::optional<std::string_view>("b - c"));
  EXPECT_EQ(splitLogPayload("A()-b"), std::nullopt);
}

TEST(LogClock, MidnightAndPreviousDayRules) {
  const absl::TimeZone utc = absl::UTCTimeZone();
  auto wall = [&](int h, int m) {
    return absl::FromCivil(absl::CivilSecond(2026, 3, 10, h, m, 0), utc);
  };
  auto tod = [](int h, int m, int s) {
    return absl::Hours(h) + absl::Minutes(m) + absl::Seconds(s);
  };
  auto on = [&](int day, int h, int m, int s) {
    return absl::FromCivil(absl::CivilSecond(2026, 3, day, h, m, s), utc);
  };
  struct Case {
    const char* name;
    absl::Time wallNow;
    std::vector<std::pair<absl::Duration, absl::Time>> stamps;
  };
  const std::vector<Case> cases = {
      {"late stamp read just after midnight is yesterday",
       wall(0, 10),
       {{tod(23, 30, 0), on(9, 23, 30, 0)}}},
      {"stamp before now is today", wall(10, 0), {{tod(9, 30, 0), on(10, 9, 30, 0)}}},
      {"a few minutes ahead is still today", wall(9, 58), {{tod(10, 0, 0), on(10, 10, 0, 0)}}},
      {"an hour ahead was yesterday", wall(9, 0), {{tod(10, 0, 0), on(9, 10, 0, 0)}}},
      {"passing midnight advances",
       wall(23, 59),
       {{tod(23, 59, 58), on(10, 23, 59, 58)}, {tod(0, 0, 5), on(11, 0, 0, 5)}}},
      {"less than an hour back stays",
       wall(23, 40),
       {{tod(23, 30, 0), on(10, 23, 30, 0)}, {tod(23, 10, 0), on(10, 23, 10, 0)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogClock clock;
    for (const auto& [t, want] : c.stamps) EXPECT_EQ(clock.at(t, {.now = c.wallNow}, utc), want);
  }
}

// Stamps are civil times of the zone: on the days the clocks change, hours are not all an
// hour apart, and a late game stays on its day.
TEST(LogClock, DaylightSavingDaysInBerlin) {
  absl::TimeZone berlin;
  ASSERT_TRUE(absl::LoadTimeZone("Europe/Berlin", &berlin));
  auto tod = [](int h, int m) { return absl::Hours(h) + absl::Minutes(m); };
  struct Case {
    const char* name;
    absl::CivilSecond wall;
    std::vector<std::pair<absl::Duration, absl::CivilSecond>> stamps;
  };
  const std::vector<Case> cases = {
      {"spring forward: evening game read next morning",
       absl::CivilSecond(2026, 3, 30, 9, 0, 0),
       {{tod(20, 0), absl::CivilSecond(2026, 3, 29, 20, 0, 0)},
        {tod(23, 30), absl::CivilSecond(2026, 3, 29, 23, 30, 0)}}},
      {"spring forward: before and after the gap",
       absl::CivilSecond(2026, 3, 29, 12, 0, 0),
       {{tod(1, 30), absl::CivilSecond(2026, 3, 29, 1, 30, 0)},
        {tod(3, 30), absl::CivilSecond(2026, 3, 29, 3, 30, 0)}}},
      {"fall back: a game at 23:30 stays on its day",
       absl::CivilSecond(2026, 10, 26, 8, 0, 0),
       {{tod(22, 0), absl::CivilSecond(2026, 10, 25, 22, 0, 0)},
        {tod(23, 30), absl::CivilSecond(2026, 10, 25, 23, 30, 0)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogClock clock;
    const absl::Time now = absl::FromCivil(c.wall, berlin);
    for (const auto& [t, want] : c.stamps) {
      const absl::Time got = clock.at(t, {.now = now}, berlin);
      EXPECT_EQ(absl::ToCivilSecond(got, berlin), want);
    }
  }
  // The spring-forward day is 23 hours long: 01:30 and 03:30 are one hour apart.
  LogClock clock;
  const absl::Time now = absl::FromCivil(absl::CivilSecond(2026, 3, 29, 12, 0, 0), berlin);
  const absl::Time a = clock.at(tod(1, 30), {.now = now}, berlin);
  const absl::Time b = clock.at(tod(3, 30), {.now = now}, berlin);
  EXPECT_EQ(b - a, absl::Hours(1));
}

// The launch folder dates a backlog whatever the wall clock says; a live line takes the latest
// date on which it is not after the wall clock, so a client left open overnight puts the next
// day's game on the next day.
TEST(LogClock, LaunchFolderAndLiveReads) {
  const absl::TimeZone utc = absl::UTCTimeZone();
  auto at = [&](int d, int h, int m) {
    return absl::FromCivil(absl::CivilSecond(2026, 3, d, h, m, 0), utc);
  };
  auto tod = [](int h, int m) { return absl::Hours(h) + absl::Minutes(m); };
  {  // Launched on the 10th at 19:00, read three days later.
    LogClock clock;
    const LogDating backlog{.now = at(13, 21, 0),
                            .launch = absl::CivilSecond(2026, 3, 10, 19, 0, 0)};
    EXPECT_EQ(clock.at(tod(19, 5), backlog, utc), at(10, 19, 5));
    EXPECT_EQ(clock.at(tod(23, 50), backlog, utc), at(10, 23, 50));
    EXPECT_EQ(clock.at(tod(0, 20), backlog, utc), at(11, 0, 20));
  }
  {  // A first stamp earlier in the day than the launch is the next day's.
    LogClock clock;
    const LogDating backlog{.now = at(13, 21, 0),
                            .launch = absl::CivilSecond(2026, 3, 10, 23, 0, 0)};
    EXPECT_EQ(clock.at(tod(0, 10), backlog, utc), at(11, 0, 10));
  }
  {  // Left open overnight: 22:00 in the evening, nothing, then 18:00 the next day read live.
    LogClock clock;
    EXPECT_EQ(clock.at(tod(22, 0), {.now = at(10, 22, 1)}, utc), at(10, 22, 0));
    const LogDating live{.now = at(11, 18, 0), .live = true};
    EXPECT_EQ(clock.at(tod(18, 0), live, utc), at(11, 18, 0));
    // Even two days later with a later time of day.
    const LogDating later{.now = at(13, 23, 0), .live = true};
    EXPECT_EQ(clock.at(tod(23, 0), later, utc), at(13, 23, 0));
  }
}

TEST(HeroBaseID, SkinAndGoldenSuffixes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"TB_BaconShop_HERO_36", "TB_BaconShop_HERO_36"},
      {"TB_BaconShop_HERO_36_SKIN_A", "TB_BaconShop_HERO_36"},
      {"BG20_HERO_101_SKIN_D_G", "BG20_HERO_101"},
      {"TB_BaconShop_HERO_59t_G", "TB_BaconShop_HERO_59t"},
      {"_SKIN_A", "_SKIN_A"},
      {"_G", "_G"},
      {"A_G", "A"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(heroBaseID(in), want) << in;
}

TEST(Junk, HugeLinesBinaryAndNulBytesAreHarmless) {
  auto p = fixedParser();
  std::string huge =
      "D 20:00:00.0 GameState.DebugPrintPower() - TAG_CHANGE Entity=" + std::string(4 << 20, 'x') +
      " tag=A value=B";
  p.feedPower(huge);
  p.feedPower(std::string(3 << 20, '\0'));
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>(i * 37 % 256));
  p.feedPower(binary);
  p.feedScreen(binary);
  p.feedPower(std::string("D 20:00:01.0 GameState.DebugPrintPower() - \0\xff tag=\xfe", 52));
  p.feedPower("D 20:00:01.0 GameState.DebugPrintPower() - FULL_ENTITY - Creating ID=0");
  p.feedPower(
      "D 20:00:01.0 GameState.DebugPrintPower() - FULL_ENTITY - Creating "
      "ID=99999999999999999999999");
  p.feedPower("D 20:00:01.0 GameState.DebugPrintPower() - TAG_CHANGE Entity=[no id] tag=A value=B");
  EXPECT_TRUE(p.take().empty());
}

// A real game changed as the cases say: what the parser makes of it.
TEST(RealGameVariants, FriendlyLobbiesAndRejoinedGames) {
  const std::string dir = "logs/bg-converted/battlegrounds_no_opponent_is_KelThuzad/";
  const auto power = linesOf(readFixture(dir + "Power.log"));
  const auto expected = nlohmann::json::parse(readFixture(dir + "expected.json"));
  struct Case {
    const char* name;
    std::string from, to;  // every line holding `from` gets it replaced; an empty `to` drops it
    bool friendly, duos;
  };
  const std::vector<Case> cases = {
      {"rated", "", "", false, false},
      {"private lobby", "GameType=GT_BATTLEGROUNDS", "GameType=GT_BATTLEGROUNDS_FRIENDLY", true,
       false},
      {"private Duos lobby", "GameType=GT_BATTLEGROUNDS", "GameType=GT_BATTLEGROUNDS_DUO_FRIENDLY",
       true, true},
      // Rejoined after a crash: the new log has no hero-choice line; the one player with a
      // game account is the local one.
      {"rejoined", "DebugPrintEntityChoices()", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = fixedParser();
    for (std::string line : power) {
      if (!c.from.empty() && line.find(c.from) != std::string::npos) {
        if (c.to.empty()) continue;
        line.replace(line.find(c.from), c.from.size(), c.to);
      }
      p.feedPower(line);
    }
    auto got = p.take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].friendly, c.friendly);
    EXPECT_EQ(got[0].duos, c.duos);
    EXPECT_EQ(got[0].heroID, expected["hero_id"].get<std::string>());
    if (!c.duos) {
      EXPECT_EQ(got[0].place, expected["final_place"].get<int>());
    }
    EXPECT_EQ(got[0].playerName, expected["player_name"].get<std::string>());
  }
}

// Real client logs write their dump twice (the game's state and its replay) and may open with
// a byte order mark: the local player is known without the hero-choice line, and the first line
// counts.
TEST(RealClientLogs, LocalPlayerWithoutTheHeroChoiceLine) {
  struct Case {
    const char* log;
    int64_t local;
  };
  for (const Case& c : {Case{"logs/bg/zth_bg_solo_219846_trinkets_reroll_cut_turn9.Power.log", 1},
                        Case{"logs/bg/zth_bg_solo_183876_anomaly_heropick_cut.Power.log", 4}}) {
    SCOPED_TRACE(c.log);
    if (!test_support::haveSharedFixture(c.log)) GTEST_SKIP() << c.log << " absent";
    auto p = fixedParser();
    for (const auto& line : linesOf(readFixtureFile(sharedFixturePath(c.log)))) {
      if (line.find("DebugPrintEntityChoices()") == std::string::npos) p.feedPower(line);
    }
    EXPECT_EQ(p.localPlayerID(), c.local);
  }
}

TEST(RealClientLogs, FirstLineAfterAByteOrderMark) {
  auto p = fixedParser();
  p.feedPower(
      "\xEF\xBB\xBF"
      "D 19:36:41.9017748 GameState.DebugPrintPower() - CREATE_GAME");
  EXPECT_TRUE(p.inGame());
  auto parsed = parseLogLine(
      "\xEF\xBB\xBF"
      "D 19:36:41.5 x - y\r");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->payload, "x - y");
}

// Tracking switched on during a game, after an earlier one: the Power.log backlog (the
// earlier game whole, the running one begun) is fed before the LoadingScreen.log backlog,
// whose line for leaving the earlier game must not end the running one.
TEST(RealGameVariants, BacklogOfAnEarlierGameDoesNotEndTheRunningOne) {
  const std::string first = "logs/bg-converted/battlegrounds_aranna/";
  const std::string second = "logs/bg-converted/battlegrounds_no_opponent_is_KelThuzad/";
  const auto power1 = linesOf(readFixture(first + "Power.log"));
  const auto screen1 = linesOf(readFixture(first + "LoadingScreen.log"));
  const auto power2 = linesOf(readFixture(second + "Power.log"));
  const size_t half = power2.size() / 2;
  auto p = fixedParser();
  feedPower(p, power1);
  feedPower(p, {power2.begin(), power2.begin() + static_cast<std::ptrdiff_t>(half)});
  feedScreen(p, screen1);
  ASSERT_TRUE(p.inGame());
  feedPower(p, {power2.begin() + static_cast<std::ptrdiff_t>(half), power2.end()});
  const auto got = p.take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_LT(got[0].start, got[1].start);
}

}  // namespace
}  // namespace mirkle

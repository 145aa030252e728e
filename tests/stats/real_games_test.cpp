// The figures of the three real games in the fixtures, read by mirkle-logscan exactly as a user
// would import them, against values worked out by hand from their expected.json files.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "absl/time/civil_time.h"
#include "comps/comps.h"
#include "data/package_files.h"
#include "data/trim.h"
#include "matches/records.h"
#include "platform/atomic_file.h"
#include "stats/stats.h"
#include "support/fixtures.h"
#include "support/logscan_tool.h"
#include "support/temp_dir.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

const fs::path kGames = test_support::fixturePath("logs/bg-converted");
constexpr char kCardsFixture[] = "cards/cards.bg-real.enUS.json";

using TempDir = test_support::TempDir;
using test_support::copyWithTime;

// mirkle-logscan's standard output, run in the time zone `tz`.
std::string runLogscan(const std::vector<std::string>& args, const std::string& tz) {
  test_support::ToolRun run = test_support::runLogscanTool(args, tz);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return run.out;
}

class RealGames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(absl::LoadTimeZone("Europe/Berlin", &berlin_));
    // Each log is dated by a modification time late on its game's day in Berlin, the zone the
    // tool runs in, so every stamp falls on that day.
    const struct {
      const char* folder;
      absl::CivilDay day;
    } games[] = {{"battlegrounds_no_opponent_is_KelThuzad", absl::CivilDay(2019, 12, 6)},
                 {"battlegrounds_defeated_after_turn_three", absl::CivilDay(2019, 12, 10)},
                 {"battlegrounds_aranna", absl::CivilDay(2020, 6, 18)}};
    TempDir dir("stats_real");
    std::vector<std::string> args;
    for (const auto& g : games) {
      const absl::Time mtime = absl::FromCivil(absl::CivilSecond(g.day) + 23 * 3600, berlin_);
      const fs::path own = dir.path() / g.folder;
      fs::create_directories(own);
      args.push_back("--screen");
      args.push_back(
          copyWithTime(kGames / g.folder / "LoadingScreen.log", own / "LoadingScreen.log", mtime)
              .string());
      args.push_back(
          copyWithTime(kGames / g.folder / "Power.log", own / "Power.log", mtime).string());
    }
    const std::string doc = runLogscan(args, "Europe/Berlin");
    absl::StatusOr<std::vector<Match>> parsed = parseMatchesBackup(doc);
    ASSERT_TRUE(parsed.ok()) << parsed.status() << "\n" << doc;
    matches_ = new std::vector<Match>(*std::move(parsed));

    if (!test_support::haveSharedFixture(kCardsFixture)) return;  // each case skips
    const absl::StatusOr<std::string> cards =
        readFile(test_support::sharedFixturePath(kCardsFixture), size_t{64} << 20);
    ASSERT_TRUE(cards.ok()) << cards.status();
    absl::StatusOr<TrimmedCards> trimmed = trimCards(*cards);
    ASSERT_TRUE(trimmed.ok()) << trimmed.status();
    cards_ = new TrimmedCards(*std::move(trimmed));
    cardList_ = new std::string(*cards);
  }
  static void TearDownTestSuite() {
    delete matches_;
    delete cards_;
    delete cardList_;
    matches_ = nullptr;
    cards_ = nullptr;
    cardList_ = nullptr;
  }

  void SetUp() override {
    MIRKLE_SKIP_WITHOUT_SHARED_FIXTURE(kCardsFixture);
    ASSERT_NE(matches_, nullptr);
    ASSERT_NE(cards_, nullptr);
    ASSERT_EQ(matches_->size(), 3u);
  }

  static StatsSnapshot snapshot(int days) {
    return buildStatsSnapshot({.matches = *matches_,
                               .pool = cards_->package.pool,
                               .heroes = cards_->archive.Heroes,
                               .skinDbfs = &cards_->archive.SkinDbfs,
                               .now = now(),
                               .zone = berlin_,
                               .days = days,
                               .language = "en"});
  }
  static absl::Time now() {
    return absl::FromCivil(absl::CivilSecond(2020, 6, 18, 20, 0, 0), berlin_);
  }

  static absl::TimeZone berlin_;
  static std::vector<Match>* matches_;
  static TrimmedCards* cards_;
  static std::string* cardList_;
};

absl::TimeZone RealGames::berlin_;
std::vector<Match>* RealGames::matches_ = nullptr;
TrimmedCards* RealGames::cards_ = nullptr;
std::string* RealGames::cardList_ = nullptr;

// A window of 195 days ending 2020-06-18 starts on 2019-12-07: it holds the early defeat
// (place 8) and Aranna's game (place 7); the game of 2019-12-06 (place 6) is the previous
// window's. 7.5 against 6.0 is 1.5 worse.
TEST_F(RealGames, WindowWithThePreviousGameBeforeIt) {
  const StatsSnapshot s = snapshot(195);
  std::vector<std::string> values, feet;
  for (const FigureTile& c : s.tiles) {
    values.push_back(c.value);
    feet.push_back(c.foot);
  }
  EXPECT_EQ(values, (std::vector<std::string>{"2", "7.5", "0", "0"}));
  EXPECT_EQ(feet, (std::vector<std::string>{"3 games all-time", "▲ 1.5 vs previous period",
                                            "0 times all-time", "0 times all-time"}));
  EXPECT_EQ(s.tiles[1].footTrend, FootTrend::Worse);
  EXPECT_EQ(s.places, (std::array<int, 8>{0, 0, 0, 0, 0, 0, 1, 1}));
  EXPECT_EQ(s.placedCount, 2);
  EXPECT_EQ(s.player.activeDays, 2);
  EXPECT_EQ(s.player.battletag, "TwoBiers#2183");

  ASSERT_EQ(s.placeTrend.size(), 2u);
  EXPECT_EQ(s.placeTrend[0], (PlacePoint{"12/10", 8.0, 1}));
  EXPECT_EQ(s.placeTrend[1], (PlacePoint{"6/18", 7.0, 1}));
  // Two days, one game each: flat sparklines.
  EXPECT_THAT(s.tiles[0].spark, ::testing::ElementsAre(0.5f, 0.5f));

  // Deryl is in the real hero archive; Aranna's transformed card is not.
  ASSERT_EQ(s.heroes.size(), 2u);
  EXPECT_EQ(s.heroes[0].id, "TB_BaconShop_HERO_36");
  EXPECT_EQ(s.heroes[0].name, "Dancin' Deryl");
  EXPECT_EQ(s.heroes[0].avg, 8.0);
  EXPECT_EQ(s.heroes[1].id, "TB_BaconShop_HERO_59t");
  EXPECT_EQ(s.heroes[1].name, "Unknown Hero");
  EXPECT_EQ(s.heroes[1].games, 1);

  // Recent matches, newest first, at the log's own clock. Of Deryl's final board only Selfless
  // Hero (OG_221) is in the real pool; none of Aranna's is, so her match keeps its own tribes.
  ASSERT_EQ(s.matches.size(), 2u);
  EXPECT_EQ(s.matches[0].heroID, "TB_BaconShop_HERO_59t");
  EXPECT_EQ(s.matches[0].place, 7);
  EXPECT_EQ(s.matches[0].time, "06-18 13:17");
  EXPECT_EQ(s.matches[0].mode, MatchMode::Solo);
  EXPECT_EQ(s.matches[0].tribes, matches_->back().tribes);
  EXPECT_EQ(s.matches[1].heroID, "TB_BaconShop_HERO_36");
  EXPECT_EQ(s.matches[1].time, "12-10 17:41");
  EXPECT_THAT(s.matches[1].tribes, ::testing::ElementsAre("DRAENEI"));
}

// The last week holds Aranna's game alone, and nothing before it: the foot is the all-time
// average (6 + 8 + 7) / 3.
TEST_F(RealGames, LastWeek) {
  const StatsSnapshot s = snapshot(7);
  EXPECT_EQ(s.tiles[0].value, "1");
  EXPECT_EQ(s.tiles[1].value, "7.0");
  EXPECT_EQ(s.tiles[1].foot, "Avg 7.0 all-time");
  EXPECT_EQ(s.places, (std::array<int, 8>{0, 0, 0, 0, 0, 0, 1, 0}));
  EXPECT_THAT(s.placeTrend, ::testing::SizeIs(1));
  EXPECT_THAT(s.tiles[0].spark, ::testing::IsEmpty());
  ASSERT_EQ(s.heroes.size(), 1u);
  EXPECT_EQ(s.heroes[0].id, "TB_BaconShop_HERO_59t");
}

// Each game was played under its own battle tag: the refresh shows the most recent one.
TEST_F(RealGames, RefreshShowsTheMostRecentAccount) {
  StatsSources src{.matches = matches_,
                   .rangeDays = 90,
                   .pool = &cards_->package.pool,
                   .heroes = &cards_->package.heroes,
                   .archive = &cards_->archive,
                   .now = now(),
                   .zone = berlin_,
                   .language = "en"};
  const StatsRefresh r = computeStatsRefresh(src);
  EXPECT_EQ(r.accounts,
            (std::vector<std::string>{"TwoBiers#2183", "Almur45#21408", "Rafaleo#21458"}));
  EXPECT_EQ(r.account, "TwoBiers#2183");
  ASSERT_TRUE(r.stats.has_value());
  EXPECT_EQ(r.stats->tiles[0].foot, "1 game all-time");

  src.account = "Almur45#21408";
  const StatsRefresh other = computeStatsRefresh(src);
  EXPECT_EQ(other.stats->tiles[0].value, "0");  // December is outside the 90 days
  EXPECT_EQ(other.stats->tiles[1].foot, "Avg 8.0 all-time");
  EXPECT_EQ(other.stats->player.battletag, "Almur45#21408");
}

// A real skin of the archive counts under its real base hero.
TEST_F(RealGames, RealSkinCountsUnderItsBaseHero) {
  ASSERT_FALSE(cards_->archive.SkinDbfs.empty());
  const auto& [skinDbf, base] = *cards_->archive.SkinDbfs.begin();
  Match skin;
  skin.start = now() - absl::Hours(1);
  skin.heroID = base + "_SKIN_X";
  skin.heroDbf = std::stoll(skinDbf);
  skin.place = 2;
  const std::vector<Match> list = {skin};
  const StatsSnapshot s = buildStatsSnapshot({.matches = list,
                                              .heroes = cards_->archive.Heroes,
                                              .skinDbfs = &cards_->archive.SkinDbfs,
                                              .now = now(),
                                              .zone = berlin_,
                                              .days = 7,
                                              .language = "en"});
  ASSERT_EQ(s.heroes.size(), 1u);
  EXPECT_EQ(s.heroes[0].id, base);
  EXPECT_NE(s.heroes[0].name, "Unknown Hero");
}

// What a refresh shows of the boards, without the names that change with the language.
std::string boardFigures(const StatsRefresh& r) {
  std::string out;
  auto rows = [&out](const char* what, const std::vector<BoardStat>& list) {
    for (const BoardStat& b : list) {
      out += fmt::format("{} {} {} {} {:.3f} {} {}\n", what, b.key, b.games, b.placed, b.avg,
                         b.wins, b.top4);
    }
  };
  rows("comp", r.stats->comps);
  rows("tribe", r.stats->tribes);
  for (const RecentMatch& m : r.stats->matches) {
    out += fmt::format("match {} [{}] {} {}\n", m.heroID, fmt::join(m.tribes, " "), m.mainTribe,
                       m.compID);
  }
  out += fmt::format("boards {}\n", r.stats->boardGames);
  for (const auto& [id, c] : r.compRecords) {
    out += fmt::format("record {} {} {} {:.3f}\n", id, c.games, c.placed, c.avg);
  }
  return out;
}

// One archive gives the same board figures in every language, whichever locale's package was
// downloaded before the matches were recorded (and so knows nothing of their boards). Each
// package is made from the same card list, as a download of each locale is.
TEST_F(RealGames, BoardFiguresAreTheSameInEveryLanguageWhateverTheOrder) {
  std::vector<Match> matches = *matches_;
  for (Match& m : matches) m.account.clear();  // one player: every match counts
  // Boards of the pool as well: four minions of one tribe, and a comp's core.
  std::vector<std::string> beasts;
  for (const Minion& m : cards_->package.pool) {
    if (m.Races == std::vector<std::string>{"BEAST"} && beasts.size() < 4) beasts.push_back(m.ID);
  }
  ASSERT_EQ(beasts.size(), 4u);
  const Comp& comp = compTable().front();
  for (const auto& [board, place] :
       {std::pair{beasts, 1}, std::pair{comp.core, 3}, std::pair{beasts, 5}}) {
    Match m;
    m.start = now() - absl::Hours(1 + static_cast<int>(matches.size()));
    m.heroID = "TB_BaconShop_HERO_36";
    m.place = place;
    m.boardIDs = board;
    matches.push_back(std::move(m));
  }
  const std::vector<std::string> boardIDs = recordedBoardIDs(matches);
  const struct {
    const char* language;
    const char* locale;
  } languages[] = {{"en", "enUS"}, {"zh-Hans", "zhCN"}, {"ja", "jaJP"}};

  std::string first;
  for (const char* before : {"enUS", "zhCN", "jaJP"}) {
    SCOPED_TRACE(fmt::format("{} downloaded before the matches", before));
    TempDir dir("board_languages");
    for (const auto& l : languages) {
      const bool early = std::string_view(l.locale) == before;
      absl::StatusOr<TrimmedCards> cards =
          trimCards(*cardList_, {}, early ? std::vector<std::string>{} : boardIDs);
      ASSERT_TRUE(cards.ok()) << cards.status();
      ASSERT_TRUE(writePoolFile(dir.path(), l.locale, cards->package.pool).ok());
      ASSERT_TRUE(writeBoardMinionsFile(dir.path(), l.locale, cards->boardMinions).ok());
      ASSERT_TRUE(writeBoardTribesFile(dir.path(), l.locale, cards->boardTribes).ok());
    }
    for (const auto& l : languages) {
      SCOPED_TRACE(l.language);
      absl::StatusOr<std::vector<Minion>> pool = readPackagePool(dir.path(), l.locale);
      ASSERT_TRUE(pool.ok()) << pool.status();
      const std::vector<Minion> boardMinions = readPackageBoardMinions(dir.path(), l.locale);
      const std::vector<TribeGroup> tribes = readPackageBoardTribes(dir.path());
      const StatsRefresh r = computeStatsRefresh({.matches = &matches,
                                                  .rangeDays = 365,
                                                  .pool = &*pool,
                                                  .boardMinions = &boardMinions,
                                                  .boardTribes = &tribes,
                                                  .comps = compTable(),
                                                  .now = now(),
                                                  .zone = berlin_,
                                                  .language = l.language});
      ASSERT_TRUE(r.stats.has_value());
      const std::string figures = boardFigures(r);
      if (first.empty()) {
        first = figures;
      } else {
        EXPECT_EQ(figures, first);
      }
    }
  }
  // The old boards are named from cards that left the pool long ago: Kel'Thuzad's game had
  // three beasts and two Amalgams, Deryl's a Draenei and a beast mech.
  EXPECT_THAT(first, ::testing::HasSubstr("match TB_BaconShop_HERO_42 [BEAST ALL] BEAST \n"));
  EXPECT_THAT(first, ::testing::HasSubstr(
                         "match TB_BaconShop_HERO_36 [DRAENEI MECHANICAL BEAST] MIXED \n"));
  EXPECT_THAT(first, ::testing::HasSubstr(fmt::format("record {} 1 1 3.000", comp.id)));
}

}  // namespace
}  // namespace mirkle

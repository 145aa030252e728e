#include "gamelog/scan_service.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

const absl::Time kNow =
    absl::FromCivil(absl::CivilSecond(2026, 3, 1, 23, 0, 0), absl::UTCTimeZone());

const std::string& gamePower() {
  static const std::string s = test_support::readFixture(
      "logs/bg-converted/battlegrounds_defeated_after_turn_three/Power.log");
  return s;
}
const std::string& gameScreen() {
  static const std::string s = test_support::readFixture(
      "logs/bg-converted/battlegrounds_defeated_after_turn_three/LoadingScreen.log");
  return s;
}

// The matches of the whole game fed at once, with the clock the service's parser gets.
std::vector<Match> wholeGame() {
  GameLogParser p = newGameLogParser([] { return kNow; });
  auto feed = [](const std::string& text, auto fn) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) fn(l);
  };
  feed(gamePower(), [&](const std::string& l) { p.feedPower(l); });
  feed(gameScreen(), [&](const std::string& l) { p.feedScreen(l); });
  return p.take();
}

class ScanService : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the game every case below would scan nothing and prove nothing.
    ASSERT_FALSE(gamePower().empty() || gameScreen().empty());
    root_ = fs::path(::testing::TempDir()) /
            ("scan-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    game_ = root_ / "Hearthstone";
    fs::create_directories(game_ / "Logs");
  }
  void TearDown() override { fs::remove_all(root_); }

  std::unique_ptr<LogScanService> make(std::string customDir = {}) {
    LogScanHooks hooks{
        .discover =
            [this] {
              fire("discover");
              return std::vector<fs::path>{root_ / "nothing", game_};
            },
        .ensureConfig =
            [this](const fs::path& dir) {
              fire("ensureConfig");
              ensuredFor_.push_back(dir);
              return true;
            },
        .ensureClientConfig =
            [this](const fs::path& dir) {
              fire("ensureClientConfig");
              clientConfigs_.push_back(dir);
            },
        .now =
            [this] {
              fire("now");
              return now_;
            },
        .zone = absl::UTCTimeZone(),
        // Far off, so that only a wake-up explains a scan the worker makes after its first.
        .interval = absl::Hours(1),
        .statePath = statePath_,
    };
    auto s = std::make_unique<LogScanService>(std::move(customDir), std::move(hooks));
    // Stands in for the archive: a match handed over is stored at once unless a test says not.
    s->OnMatch = [this, raw = s.get()](const Match& m) {
      {
        std::lock_guard l(mu_);
        matches_.push_back(m);
      }
      if (stores_) raw->matchStored(m);
    };
    s->OnChange = [this] {
      std::lock_guard l(mu_);
      ++changes_;
    };
    return s;
  }

  // Runs, once, what a test put in the named hook.
  void fire(const std::string& hook) {
    if (hook != inHook_ || !duringHook_) return;
    auto f = std::move(duringHook_);
    duringHook_ = nullptr;
    f();
  }

  static void append(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::app);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  // Waits (a minute at most) for the worker to get there.
  static bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  std::vector<Match> matches() {
    std::lock_guard l(mu_);
    return matches_;
  }
  int changes() {
    std::lock_guard l(mu_);
    return changes_;
  }

  fs::path root_, game_;
  absl::Time now_ = kNow;
  fs::path statePath_;  // where a service keeps its position; empty: nowhere
  bool stores_ = true;  // whether matches handed over reach the archive
  std::vector<fs::path> ensuredFor_;
  std::vector<fs::path> clientConfigs_;
  std::string inHook_;
  std::function<void()> duringHook_;
  std::mutex mu_;
  std::vector<Match> matches_;
  int changes_ = 0;
};

TEST_F(ScanService, DisabledScanTouchesNothing) {
  append(game_ / "Logs/Power.log", gamePower());
  auto s = make();
  s->scanOnce();
  EXPECT_EQ(s->snapshot(), LogScanStatus{});
  EXPECT_TRUE(ensuredFor_.empty());
  EXPECT_TRUE(matches().empty());
}

TEST_F(ScanService, GameAppendedAcrossScansIsDeliveredOnceWithItsEnd) {
  const auto expected = wholeGame();
  ASSERT_EQ(expected.size(), 1u);
  auto s = make();
  s->setEnabled(true);
  s->scanOnce();  // a folder without logs yet
  EXPECT_EQ(s->snapshot().state, kScanWatching);
  EXPECT_EQ(s->snapshot().dir, game_.string());
  EXPECT_EQ(s->snapshot().scannedAt, kNow);

  const std::string& power = gamePower();
  const size_t cuts[] = {0, power.size() / 3, power.size() / 3 + 1, power.size() * 2 / 3,
                         power.size()};
  std::vector<bool> playing;
  for (size_t i = 0; i + 1 < std::size(cuts); ++i) {
    append(game_ / "Logs/Power.log", power.substr(cuts[i], cuts[i + 1] - cuts[i]));
    s->scanOnce();
    playing.push_back(s->snapshot().inGame);
  }
  append(game_ / "Logs/LoadingScreen.log", gameScreen());
  s->scanOnce();
  s->scanOnce();

  EXPECT_EQ(matches(), expected);
  // The first read catches up on a backlog and a lone byte is no line; lines added to a game
  // after that are a game being played, until its end.
  EXPECT_EQ(playing, (std::vector<bool>{false, false, true, false}));
  EXPECT_FALSE(s->snapshot().inGame);
  EXPECT_EQ(changes(), 3) << "the folder found, the game played, then the match";
  EXPECT_EQ(s->snapshot().lastMatch, kNow);
  // The configuration is ensured once per folder, not per scan.
  EXPECT_EQ(ensuredFor_, std::vector<fs::path>{game_});
  EXPECT_EQ(clientConfigs_, std::vector<fs::path>{game_});
}

TEST_F(ScanService, DisablingAndEnablingResumesWithoutFeedingTwice) {
  const std::string& power = gamePower();
  auto s = make();
  s->setEnabled(true);
  append(game_ / "Logs/Power.log", power.substr(0, power.size() / 2));
  s->scanOnce();
  s->setEnabled(false);
  append(game_ / "Logs/Power.log", power.substr(power.size() / 2));
  append(game_ / "Logs/LoadingScreen.log", gameScreen());
  s->scanOnce();
  EXPECT_TRUE(matches().empty());
  s->setEnabled(true);
  s->scanOnce();
  s->scanOnce();
  EXPECT_EQ(matches(), wholeGame());
}

TEST_F(ScanService, NewerSubfolderStartsANewParserAndLosesTheHalfGame) {
  const std::string& power = gamePower();
  auto s = make();
  s->setEnabled(true);
  append(game_ / "Logs/Power.log", power.substr(0, power.size() / 2));
  s->scanOnce();
  const fs::path newer = game_ / "Logs/Hearthstone_2026_03_01_22_00_00/Power.log";
  append(newer, power);
  append(newer.parent_path() / "LoadingScreen.log", gameScreen());
  // The rest of the old game, written after the new session began, is never read.
  append(game_ / "Logs/Power.log", power.substr(power.size() / 2));
  s->scanOnce();
  EXPECT_EQ(matches(), wholeGame());
}

// The game keeps one folder per launch, named by its local date and time. Restarting mirkle the
// same evening, the next evening or days later reads the same game with the same date.
TEST_F(ScanService, LaunchFolderDatesTheBacklogWhenEverItIsRead) {
  const fs::path launch = game_ / "Logs/Hearthstone_2026_02_27_17_40_12";
  append(launch / "Power.log", gamePower());
  append(launch / "LoadingScreen.log", gameScreen());
  const absl::Time played =
      absl::FromCivil(absl::CivilSecond(2026, 2, 27, 17, 41, 57), absl::UTCTimeZone()) +
      absl::Nanoseconds(281201000);
  for (const absl::CivilSecond restart :
       {absl::CivilSecond(2026, 2, 27, 21, 0, 0), absl::CivilSecond(2026, 2, 28, 20, 0, 0),
        absl::CivilSecond(2026, 3, 2, 20, 0, 0)}) {
    SCOPED_TRACE(absl::FormatCivilTime(restart));
    now_ = absl::FromCivil(restart, absl::UTCTimeZone());
    {
      std::lock_guard l(mu_);
      matches_.clear();
    }
    auto s = make();
    s->setEnabled(true);
    s->scanOnce();
    ASSERT_EQ(matches().size(), 1u);
    EXPECT_EQ(matches()[0].start, played);
  }
}

// A restart continues where the previous run saw no game running: finished games are not
// read again, a game that was running is read again whole, a replaced file from its start.
TEST_F(ScanService, RestartContinuesFromTheKeptPosition) {
  statePath_ = root_ / "state/logScan.json";
  fs::create_directories(statePath_.parent_path());
  const fs::path log = game_ / "Logs/Hearthstone_2026_03_01_17_40_00/Power.log";
  const std::string& power = gamePower();
  auto run = [&] {
    {
      std::lock_guard l(mu_);
      matches_.clear();
    }
    auto s = make();
    s->setEnabled(true);
    s->scanOnce();
    return matches();
  };
  append(log, power);
  ASSERT_EQ(run().size(), 1u);
  ASSERT_TRUE(fs::exists(statePath_));
  EXPECT_TRUE(run().empty()) << "the finished game is behind the kept position";

  // The game played again in the same session: half of it, a restart, then the rest.
  append(log, power.substr(0, power.size() / 2));
  EXPECT_TRUE(run().empty());
  append(log, power.substr(power.size() / 2));
  const auto second = run();
  ASSERT_EQ(second.size(), 1u) << "the running game is read again from its start";
  EXPECT_EQ(second[0].start,
            absl::FromCivil(absl::CivilSecond(2026, 3, 1, 17, 41, 57), absl::UTCTimeZone()) +
                absl::Nanoseconds(281201000));

  // A new file under the old name, perhaps with the old one's inode: read from its start.
  fs::remove(log);
  append(log, "D 17:40:30.0000000 GameState.DebugPrintPower() - a new session\n" + power);
  EXPECT_EQ(run().size(), 1u);

  // A damaged position file: the logs are read from their start.
  { std::ofstream(statePath_, std::ios::trunc) << "{\"schema\": 1, \"power\": "; }
  EXPECT_EQ(run().size(), 1u);
}

// A match read but never stored (killed before the archive was written, or an archive that
// cannot be written) travels with the position: the next run hands it over again, once stored
// it is gone.
TEST_F(ScanService, UnstoredMatchesAreHandedOverAgainAfterARestart) {
  statePath_ = root_ / "state/logScan.json";
  fs::create_directories(statePath_.parent_path());
  append(game_ / "Logs/Hearthstone_2026_03_01_17_40_00/Power.log", gamePower());
  auto run = [&](bool enabled) {
    {
      std::lock_guard l(mu_);
      matches_.clear();
    }
    auto s = make();
    s->setEnabled(enabled);
    s->scanOnce();
    s->scanOnce();  // the hand-over happens once per run
    return matches();
  };
  stores_ = false;
  const std::vector<Match> first = run(true);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(run(true), first) << "behind the kept position, yet handed over again, whole";
  EXPECT_EQ(run(false), first) << "recorded with consent, handed over unscanned";
  stores_ = true;
  EXPECT_EQ(run(true), first);
  EXPECT_TRUE(run(true).empty()) << "stored, so no longer kept";
}

// The client left open overnight in the menu writes nothing until the next day's game, whose
// time of day is later than the last line: read live, it lands on the next day. The Logs folder
// itself was chosen by hand; the game's configuration goes to the installation folder.
TEST_F(ScanService, NextDaysGameInTheSameSessionGetsTheNextDay) {
  const fs::path log = game_ / "Logs/Hearthstone_2026_03_01_13_00_00/Power.log";
  auto s = make((game_ / "Logs").string());
  s->setEnabled(true);
  append(log, test_support::readFixture("logs/bg-converted/battlegrounds_aranna/Power.log"));
  now_ = absl::FromCivil(absl::CivilSecond(2026, 3, 1, 13, 40, 0), absl::UTCTimeZone());
  s->scanOnce();
  append(log, test_support::readFixture(
                  "logs/bg-converted/battlegrounds_no_opponent_is_KelThuzad/Power.log"));
  now_ = absl::FromCivil(absl::CivilSecond(2026, 3, 2, 15, 10, 0), absl::UTCTimeZone());
  s->scanOnce();
  const auto got = matches();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(absl::ToCivilDay(got[0].start, absl::UTCTimeZone()), absl::CivilDay(2026, 3, 1));
  EXPECT_EQ(absl::ToCivilSecond(got[1].start, absl::UTCTimeZone()),
            absl::CivilSecond(2026, 3, 2, 14, 54, 59));
  // A chosen Logs folder: both configurations go to the installation around it.
  EXPECT_EQ(ensuredFor_, std::vector<fs::path>{game_});
  EXPECT_EQ(clientConfigs_, std::vector<fs::path>{game_});
}

TEST_F(ScanService, ResetDuringAReadIsNotUndoneByThatRead) {
  append(game_ / "Logs/Power.log", gamePower());
  append(game_ / "Logs/LoadingScreen.log", gameScreen());
  auto s = make();
  s->setEnabled(true);
  LogScanService* svc = s.get();
  // The parser reads the clock while the scan is reading the file.
  inHook_ = "now";
  duringHook_ = [svc] { svc->setCustomDir(""); };
  s->scanOnce();
  EXPECT_EQ(s->snapshot().state, kScanNotFound);
  // The reset stood, so the next scan reads the files from the start again.
  s->scanOnce();
  EXPECT_EQ(matches().size(), 2u);
  s->scanOnce();
  EXPECT_EQ(matches().size(), 2u);
}

// Every hook may call back into the service: the scan never holds its lock around one.
TEST_F(ScanService, HooksCanCallBackIntoTheService) {
  const fs::path chosen = root_ / "Chosen";
  append(chosen / "Logs/Power.log", gamePower());
  for (const char* hook : {"discover", "ensureConfig", "ensureClientConfig", "now"}) {
    SCOPED_TRACE(hook);
    auto s = make();
    s->setEnabled(true);
    LogScanService* svc = s.get();
    inHook_ = hook;
    duringHook_ = [svc, chosen] {
      (void)svc->snapshot();
      svc->setCustomDir(chosen.string());
    };
    s->scanOnce();
    EXPECT_EQ(duringHook_, nullptr);  // the hook ran
    s->scanOnce();
    EXPECT_EQ(s->snapshot().dir, chosen.string());
    EXPECT_EQ(s->snapshot().state, kScanWatching);
  }
}

TEST_F(ScanService, InvalidChoiceLeavesDiscoveryInChargeAndValidOneWins) {
  fs::path chosen = root_ / "Elsewhere";
  auto s = make((root_ / "missing").string());
  s->setEnabled(true);
  s->scanOnce();
  EXPECT_EQ(s->snapshot().dir, game_.string());
  EXPECT_TRUE(s->snapshot().custom);

  fs::create_directories(chosen / "Logs");
  append(chosen / "Logs/Power.log", gamePower());
  s->setCustomDir(chosen.string());
  EXPECT_EQ(s->snapshot().state, kScanNotFound);
  s->scanOnce();
  EXPECT_EQ(s->snapshot().dir, chosen.string());
  EXPECT_EQ(ensuredFor_, (std::vector<fs::path>{game_, chosen}));
}

// Whoever shows the state is told of each change once, and of nothing else.
TEST_F(ScanService, EveryChangeOfFolderIsToldOnce) {
  auto s = make();
  s->scanOnce();
  EXPECT_EQ(changes(), 0) << "no consent, no scan";
  s->setEnabled(true);
  s->scanOnce();
  ASSERT_EQ(s->snapshot().state, kScanWatching);
  s->scanOnce();
  EXPECT_EQ(changes(), 1) << "found";
  fs::remove_all(game_);
  s->scanOnce();
  s->scanOnce();
  EXPECT_EQ(s->snapshot().state, kScanNotFound);
  EXPECT_EQ(s->snapshot().scannedAt, kNow);  // from the scan that still found it
  EXPECT_EQ(changes(), 2) << "lost";
  fs::create_directories(game_ / "Logs");
  s->scanOnce();
  EXPECT_EQ(changes(), 3) << "found again";
  // A chosen folder that is usable replaces the one found.
  const fs::path chosen = root_ / "chosen";
  fs::create_directories(chosen / "Logs");
  s->setCustomDir(chosen.string());
  s->scanOnce();
  EXPECT_EQ(s->snapshot().dir, chosen.string());
  EXPECT_EQ(changes(), 4) << "moved to the chosen folder";
}

TEST_F(ScanService, WorkerScansAtStartAndAtOnceWhenWoken) {
  auto s = make();
  s->setEnabled(true);
  s->start();
  s->start();  // a second start is ignored
  EXPECT_TRUE(waitFor([&] { return s->snapshot().state == kScanWatching; }));
  fs::path chosen = root_ / "Chosen";
  append(chosen / "Logs/Power.log", gamePower());
  append(chosen / "Logs/LoadingScreen.log", gameScreen());
  s->setCustomDir(chosen.string());
  EXPECT_TRUE(waitFor([&] { return matches().size() == 1; }));
  EXPECT_EQ(s->snapshot().dir, chosen.string());
}

// A game at the end of the log is followed as the game writes it: its growth is read without a
// wake-up and long before the next interval.
TEST_F(ScanService, WorkerFollowsTheGameAsItIsWritten) {
  const std::string& power = gamePower();
  const fs::path log = game_ / "Logs/Power.log";
  // Two thirds in, the game is under way.
  const size_t cuts[] = {power.size() * 2 / 3, power.size() * 5 / 6};
  append(log, power.substr(0, cuts[0]));
  auto s = make();
  s->setEnabled(true);
  s->start();
  ASSERT_TRUE(waitFor([&] { return s->snapshot().scannedAt == kNow; }));
  EXPECT_FALSE(s->snapshot().inGame) << "a backlog read at the start is no game being played";
  append(log, power.substr(cuts[0], cuts[1] - cuts[0]));
  EXPECT_TRUE(waitFor([&] { return s->snapshot().inGame; }));
  // The screen log leaves the game; the Power.log's last lines are what wake the read.
  append(game_ / "Logs/LoadingScreen.log", gameScreen());
  append(log, power.substr(cuts[1]));
  EXPECT_TRUE(waitFor([&] { return matches().size() == 1; }));
  EXPECT_TRUE(waitFor([&] { return !s->snapshot().inGame; }));
}

}  // namespace
}  // namespace mirkle

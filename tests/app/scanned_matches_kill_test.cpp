// Matches read from the logs reach the archive exactly once whatever moment the program is
// killed at, and survive a run whose archive could not be written.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/match_ops.h"
#include "gamelog/scan_service.h"
#include "matches/archive.h"
#include "matches/records.h"
#include "support/fixtures.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

// `log` with every line's hour set to `hour`: the same game played at another time of day.
std::string atHour(std::string log, int hour) {
  const std::string hh = (hour < 10 ? "0" : "") + std::to_string(hour);
  for (size_t at = 0; at < log.size();) {
    if (log.compare(at, 2, "D ") == 0 && at + 5 < log.size() && log[at + 4] == ':') {
      log.replace(at + 2, 2, hh);
    }
    const size_t nl = log.find('\n', at);
    at = nl == std::string::npos ? log.size() : nl + 1;
  }
  return log;
}

// Two real games played in turn, three times over, an hour apart, in one session's Power.log:
// six matches, each piece appended as the game would write it.
std::vector<std::string> sessionPieces() {
  const std::string a = test_support::readFixture(
      "logs/bg-converted/battlegrounds_defeated_after_turn_three/Power.log");
  const std::string b = test_support::readFixture(
      "logs/bg-converted/battlegrounds_no_opponent_is_KelThuzad/Power.log");
  std::vector<std::string> pieces;
  for (int i = 0; i < 6; ++i) pieces.push_back(atHour(i % 2 == 0 ? a : b, 18 + i));
  return pieces;
}

class ScannedMatchesKill : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) / ("scan_kill_" + std::to_string(::getpid()));
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void reset() {
    fs::remove_all(root_);
    fs::create_directories(game() / "Logs");
    fs::create_directories(data());
  }
  fs::path game() const { return root_ / "Hearthstone"; }
  fs::path data() const { return root_ / "data"; }
  fs::path log() const { return game() / "Logs/Hearthstone_2026_03_01_17_40_00/Power.log"; }
  void append(const std::string& bytes) const {
    fs::create_directories(log().parent_path());
    std::ofstream(log(), std::ios::binary | std::ios::app) << bytes;
  }

  // One run of the program as it is wired: the scan hands matches to the archive. `moment` is
  // called between every two steps that touch the disk.
  template <typename Moment>
  void runProgram(const std::vector<std::string>& pieces, Moment moment) const {
    App a;
    a.importedPath = data() / "importedMatches.json";
    openArchive(a);
    LogScanService scan({}, {.discover = [this] { return std::vector<fs::path>{game()}; },
                             .ensureConfig = {},
                             .ensureClientConfig = {},
                             // After the session's last game, so every game is of that day.
                             .now =
                                 [] {
                                   return absl::FromCivil(absl::CivilSecond(2026, 3, 1, 23, 59, 0),
                                                          absl::UTCTimeZone());
                                 },
                             .zone = absl::UTCTimeZone(),
                             .statePath = data() / "logScan.json"});
    a.logScan = &scan;
    scan.OnMatch = [&](const Match& m) {
      moment();
      applyScannedMatch(a, m);
      moment();
    };
    scan.setEnabled(true);
    scan.scanOnce();
    for (const std::string& piece : pieces) {
      moment();
      append(piece);
      moment();
      scan.scanOnce();
    }
    scan.scanOnce();
  }

  static std::vector<MatchKey> archivedKeys(const fs::path& archive) {
    std::vector<MatchKey> keys;
    for (const Match& m : loadImportedMatches(archive).matches) keys.push_back(keyOf(m));
    return keys;
  }

  fs::path root_;
};

TEST_F(ScannedMatchesKill, EveryGameIsArchivedOnceWhereverTheRunIsKilled) {
  const std::vector<std::string> pieces = sessionPieces();
  reset();
  runProgram(pieces, [] {});
  const std::vector<MatchKey> expected = archivedKeys(data() / "importedMatches.json");
  ASSERT_EQ(expected.size(), 6u) << "six games, told apart by their starts";

  int moments = 0;
  for (int killAt = 0;; ++killAt) {
    SCOPED_TRACE("killed at moment " + std::to_string(killAt));
    reset();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int n = 0;
      runProgram(pieces, [&] {
        if (n++ == killAt) ::raise(SIGKILL);
      });
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (!killed) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      break;  // every moment has been tried
    }
    ++moments;
    // The game went on writing while mirkle was gone; then mirkle starts again.
    fs::remove(log());
    for (const std::string& piece : pieces) append(piece);
    runProgram({}, [] {});
    EXPECT_EQ(archivedKeys(data() / "importedMatches.json"), expected);
  }
  EXPECT_GE(moments, 20);
}

// The archive cannot be read for a whole run (here a folder holds its name), so nothing is
// written over it; once it is a readable archive again, the next start adds that run's games.
TEST_F(ScannedMatchesKill, GamesOfARunWithAnUnreadableArchiveArriveLater) {
  const std::vector<std::string> pieces = sessionPieces();
  reset();
  runProgram(pieces, [] {});
  const fs::path archive = data() / "importedMatches.json";
  const std::vector<MatchKey> expected = archivedKeys(archive);

  reset();
  fs::create_directories(archive);
  runProgram({pieces[0], pieces[1]}, [] {});
  runProgram({}, [] {});  // still unreadable at the next start: still kept
  EXPECT_TRUE(fs::is_directory(archive));

  fs::remove_all(archive);
  Match older;
  older.start = absl::FromUnixSeconds(1'700'000'000);
  older.heroID = "BG_HERO_OLD";
  ASSERT_TRUE(saveImportedMatches(archive, {older}).ok());
  runProgram({}, [] {});
  std::vector<MatchKey> want = {keyOf(older), expected[0], expected[1]};
  EXPECT_EQ(archivedKeys(archive), want);
}

}  // namespace
}  // namespace mirkle

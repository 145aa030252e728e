#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "matches/log_import.h"
#include "matches/records.h"
#include "platform/atomic_file.h"
#include "support/fixtures.h"
#include "support/logscan_tool.h"
#include "support/temp_dir.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

const fs::path kLogs = test_support::fixturePath("logs");

using TempDir = test_support::TempDir;
using test_support::copyWithTime;
using ToolRun = test_support::ToolRun;

// The zone defaults to UTC so that results do not depend on the machine running the tests.
ToolRun runTool(const std::vector<std::string>& args, const std::string& tz = "UTC") {
  return test_support::runLogscanTool(args, tz);
}

MatchTime timeOf(const std::string& text) {
  absl::StatusOr<MatchTime> t = parseMatchTime(text);
  EXPECT_TRUE(t.ok()) << text;
  return t.value_or(MatchTime{});
}

// "+02:00" as the IANA zone of that fixed offset (whose sign is reversed by convention).
std::string fixedZoneName(int32_t offsetSeconds) {
  // The offset has to be a whole number of hours, because the division drops the rest. For
  // example, 7200 gives 2 and the name "Etc/GMT-2", while -18000 gives "Etc/GMT+5".
  const int hours = offsetSeconds / 3600;
  if (hours == 0) return "UTC";
  return "Etc/GMT" + std::string(hours > 0 ? "-" : "+") +
         std::to_string(hours > 0 ? hours : -hours);
}

// The three complete real games: the printed document is a backup that imports, and holds
// the game's hero, place, mode, board and player, started at the CREATE_GAME stamp on the day
// of the log's modification time, with the local offset.
TEST(LogscanTool, PrintsTheMatchOfEachRealGame) {
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(kLogs / "bg-converted")) {
    if (!entry.is_directory()) continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    std::ifstream in(entry.path() / "expected.json");
    const nlohmann::json expected = nlohmann::json::parse(in);
    const MatchTime first = timeOf(expected["details"]["first_ts"].get<std::string>());
    const MatchTime last = timeOf(expected["details"]["last_ts"].get<std::string>());

    TempDir dir(name);
    const absl::Time written = last.time + absl::Seconds(20);
    const fs::path power =
        copyWithTime(entry.path() / "Power.log", dir.path() / "Power.log", written);
    const fs::path screen =
        copyWithTime(entry.path() / "LoadingScreen.log", dir.path() / "LoadingScreen.log", written);

    const ToolRun run =
        runTool({"--screen", screen.string(), power.string()}, fixedZoneName(first.offsetSeconds));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");

    absl::StatusOr<std::vector<Match>> matches = parseMatchesBackup(run.out);
    ASSERT_TRUE(matches.ok()) << matches.status() << "\n" << run.out;
    ASSERT_EQ(matches->size(), 1u) << run.out;
    const Match& m = matches->front();
    EXPECT_EQ(m.heroID, expected["hero_id"].get<std::string>());
    EXPECT_EQ(m.place, expected["final_place"].get<int>());
    EXPECT_EQ(m.duos, expected["game_type"].get<std::string>() == "duos");
    EXPECT_EQ(m.boardIDs, expected["final_board"].get<std::vector<std::string>>());
    EXPECT_EQ(m.playerName, expected["player_name"].get<std::string>());
    EXPECT_EQ(m.account, m.playerName);
    EXPECT_EQ(m.start, first.time);

    // The record carries the local offset, as the game's own clock had it.
    absl::StatusOr<MatchesBackup> doc = decodeMatchesBackup(run.out);
    ASSERT_TRUE(doc.ok());
    EXPECT_EQ(doc->matches.at(0).start, first);
    EXPECT_TRUE(run.out.starts_with("{\n  \"app\": \"mirkle\",\n  \"type\": \"bgMatches\",\n"))
        << run.out;
    ++seen;
  }
  EXPECT_EQ(seen, 3);
}

// Several logs in one run: --screen pairs with the Power.log after it, and the matches of all
// files come out merged, oldest first, a log given twice counted once.
TEST(LogscanTool, MergesTheMatchesOfSeveralLogs) {
  TempDir dir("several");
  const fs::path root = kLogs / "bg-converted";
  std::vector<std::string> args;
  for (const char* game : {"battlegrounds_aranna", "battlegrounds_defeated_after_turn_three",
                           "battlegrounds_no_opponent_is_KelThuzad"}) {
    const std::string expectedText = readFile(root / game / "expected.json").value_or("{}");
    const MatchTime last =
        timeOf(nlohmann::json::parse(expectedText)["details"]["last_ts"].get<std::string>());
    const fs::path copy = copyWithTime(root / game / "Power.log",
                                       dir.path() / (std::string(game) + ".log"), last.time);
    args.push_back(copy.string());
  }
  args.push_back(args.front());
  args.insert(args.begin() + 1,
              {"--screen", (root / "battlegrounds_aranna" / "LoadingScreen.log").string()});

  const ToolRun run = runTool(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  absl::StatusOr<std::vector<Match>> matches = parseMatchesBackup(run.out);
  ASSERT_TRUE(matches.ok()) << matches.status();
  std::vector<std::string> heroes;
  for (const Match& m : *matches) heroes.push_back(m.heroID);
  EXPECT_EQ(heroes, (std::vector<std::string>{"TB_BaconShop_HERO_42", "TB_BaconShop_HERO_36",
                                              "TB_BaconShop_HERO_59t"}));
}

// An installation folder stands for every launch folder in its Logs, each dated by its name.
TEST(LogscanTool, ReadsEveryLaunchFolderOfAnInstallation) {
  TempDir dir("install");
  const fs::path root = kLogs / "bg-converted";
  const fs::path logs = dir.path() / "Hearthstone/Logs";
  const std::vector<std::pair<std::string, std::string>> launches = {
      {"battlegrounds_aranna", "Hearthstone_2025_11_02_13_00_00"},
      {"battlegrounds_defeated_after_turn_three", "Hearthstone_2025_11_01_17_00_00"}};
  for (const auto& [game, launch] : launches) {
    fs::create_directories(logs / launch);
    fs::copy_file(root / game / "Power.log", logs / launch / "Power.log");
  }
  fs::create_directories(logs / "Hearthstone_2025_11_03_10_00_00/Power.log");  // unreadable

  const ToolRun run = runTool({(dir.path() / "Hearthstone").string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("1 of 3 log folders could not be read"), std::string::npos) << run.err;
  absl::StatusOr<std::vector<Match>> matches = parseMatchesBackup(run.out);
  ASSERT_TRUE(matches.ok()) << matches.status();
  ASSERT_EQ(matches->size(), 2u);
  EXPECT_EQ(absl::ToCivilDay((*matches)[0].start, absl::UTCTimeZone()),
            absl::CivilDay(2025, 11, 1));
  EXPECT_EQ(absl::ToCivilDay((*matches)[1].start, absl::UTCTimeZone()),
            absl::CivilDay(2025, 11, 2));

  EXPECT_EQ(runTool({(dir.path() / "nothing-here").string()}).exitCode, 2);
}

TEST(LogscanTool, LogsWithoutALocalBattlegroundsGamePrintNoMatches) {
  TempDir dir("negative");
  std::vector<std::vector<std::string>> runs;
  // The real logs of other modes here, and those of the shared folder when it is there.
  for (const fs::path& negative :
       {kLogs / "negative", test_support::sharedFixturePath("logs/negative")}) {
    if (!fs::exists(negative)) continue;
    for (const auto& entry : fs::directory_iterator(negative)) {
      if (entry.is_regular_file()) runs.push_back({entry.path().string()});
    }
  }
  const fs::path analysis = test_support::sharedFixturePath("logs/negative/hs_analysis_2026-04-23");
  if (fs::exists(analysis)) {
    runs.push_back({"--screen", (analysis / "LoadingScreen.log").string(),
                    (analysis / "game1_ranked_slice.Power.log").string()});
  }

  // Junk: random bytes, and lines that look almost like log lines.
  std::mt19937 rng(7);
  std::string junk;
  for (int i = 0; i < 200'000; ++i) junk += static_cast<char>(rng() & 0xff);
  junk += "\nD 25:00:00.0 GameState.DebugPrintPower() - CREATE_GAME\nD 1:2 x\n\0\r\n";
  ASSERT_TRUE(writeFileAtomic(dir.path() / "junk.log", junk).ok());
  ASSERT_TRUE(writeFileAtomic(dir.path() / "empty.log", "").ok());
  runs.push_back({(dir.path() / "junk.log").string(), (dir.path() / "empty.log").string()});
  ASSERT_GE(runs.size(), 3u);

  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args.back());
    const ToolRun run = runTool(args, "Europe/Berlin");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    absl::StatusOr<MatchesBackup> doc = decodeMatchesBackup(run.out);
    ASSERT_TRUE(doc.ok()) << doc.status();
    EXPECT_EQ(doc->app, "mirkle");
    EXPECT_EQ(doc->version, 1);
    EXPECT_TRUE(doc->matches.empty()) << run.out;
    EXPECT_NE(run.out.find("\"matches\": []"), std::string::npos);
  }
}

TEST(LogscanTool, BadArgumentsAndUnreadableFilesExitWithTwo) {
  TempDir dir("errors");
  const std::string power =
      (kLogs / "bg-converted" / "battlegrounds_aranna" / "Power.log").string();
  const std::string missing = (dir.path() / "missing.log").string();
  // In order: no arguments, --screen without a file, --screen with no log after its file, two
  // --screen for one log, an unknown option, then files that cannot be read. The last case is a
  // folder that exists but has no Logs inside.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--screen"},
      {power, "--screen", power},
      {"--screen", power, "--screen", power, power},
      {"--verbose", power},
      {missing},
      {power, missing},
      {"--screen", missing, power},
      {dir.path().string()},
  };
  for (const std::vector<std::string>& args : cases) {
    const ToolRun run = runTool(args);
    std::string joined;
    for (const std::string& a : args) joined += a + " ";
    EXPECT_EQ(run.exitCode, 2) << joined;
    // Nothing may be printed even when the first log is readable and the second is missing, so a
    // caller never takes a partial list for a full one.
    EXPECT_EQ(run.out, "") << joined;
    EXPECT_TRUE(run.err.starts_with("mirkle-logscan: ")) << joined << ": " << run.err;
  }
}

}  // namespace
}  // namespace mirkle

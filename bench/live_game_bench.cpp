// The live model's cost per line beside the parser's own, on real Battlegrounds Power.logs fed
// line by line: the parser alone, the parser with the model listening (the model's share is
// the difference, meant to stay within 1.5x the parser's own cost), and one build of the
// model's state as a view asks for it when the revision moves.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "gamelog/live_game.h"
#include "platform/atomic_file.h"

namespace mirkle {
namespace {

// The complete game of the repository's fixtures, and a 2025 client's game (read from the
// shared fixture folder when it is there).
constexpr const char* kLogs[] = {
    MIRKLE_FIXTURES_DIR "/logs/bg-converted/battlegrounds_aranna/Power.log",
    MIRKLE_SHARED_FIXTURES_DIR "/logs/bg/zth_bg_solo_219846_trinkets_reroll_cut_turn9.Power.log",
};

const std::vector<std::string_view>& linesOf(int log) {
  static std::vector<std::string> bytes(std::size(kLogs));
  static std::vector<std::vector<std::string_view>> lines(std::size(kLogs));
  if (bytes[log].empty()) {
    auto read = readFile(kLogs[log]);
    if (read.ok()) bytes[log] = std::move(*read);
    std::string_view all = bytes[log];
    while (!all.empty()) {
      size_t nl = all.find('\n');
      lines[log].push_back(all.substr(0, nl));
      if (nl == std::string_view::npos) break;
      all.remove_prefix(nl + 1);
    }
  }
  return lines[log];
}

GameLogParser benchParser() {
  return GameLogParser(
      [] { return absl::FromCivil(absl::CivilDay(2026, 3, 1), absl::UTCTimeZone()); });
}

// Seconds per line ("250n" is 250 ns).
void perLine(benchmark::State& state, size_t lines) {
  state.counters["per_line"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(lines),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Parser(benchmark::State& state) {
  const auto& lines = linesOf(static_cast<int>(state.range(0)));
  if (lines.empty()) {
    state.SkipWithError("log not found");
    return;
  }
  for (auto _ : state) {
    GameLogParser parser = benchParser();
    for (std::string_view l : lines) parser.feedPower(l);
    benchmark::DoNotOptimize(parser.take());
  }
  perLine(state, lines.size());
}
BENCHMARK(BM_Parser)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ParserWithLiveGame(benchmark::State& state) {
  const auto& lines = linesOf(static_cast<int>(state.range(0)));
  if (lines.empty()) {
    state.SkipWithError("log not found");
    return;
  }
  for (auto _ : state) {
    GameLogParser parser = benchParser();
    LiveGame live(parser);
    for (std::string_view l : lines) parser.feedPower(l);
    benchmark::DoNotOptimize(live.revision());
    benchmark::DoNotOptimize(parser.take());
  }
  perLine(state, lines.size());
}
BENCHMARK(BM_ParserWithLiveGame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One state as a view builds it, at the end of the 2025 game (turn 5, about 2,000 entities).
void BM_LiveGameState(benchmark::State& state) {
  const auto& lines = linesOf(1);
  if (lines.empty()) {
    state.SkipWithError("log not found");
    return;
  }
  GameLogParser parser = benchParser();
  LiveGame live(parser);
  for (std::string_view l : lines) parser.feedPower(l);
  for (auto _ : state) benchmark::DoNotOptimize(live.state());
}
BENCHMARK(BM_LiveGameState)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mirkle

BENCHMARK_MAIN();

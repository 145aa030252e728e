// Game log parsing on the largest real Battlegrounds Power.log, fed line by line, beside a
// baseline measured in the same run: the plain line pattern and, on TAG_CHANGE lines, the
// tag pattern applied with RE2 to every line (what a straightforward parser costs). The parser
// scans its common lines by hand and is meant to stay at 3x the baseline or better; bare line
// splitting shows the ceiling.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "gamelog/parser.h"
#include "platform/atomic_file.h"
#include "re2_baseline.h"

namespace mirkle {
namespace {

const std::string& powerLog() {
  static const std::string bytes = [] {
    auto read = readFile(MIRKLE_FIXTURES_DIR "/logs/bg-converted/battlegrounds_aranna/Power.log");
    return read.ok() ? *read : std::string();
  }();
  return bytes;
}

template <typename Fn>
void forEachLine(std::string_view all, Fn fn) {
  while (!all.empty()) {
    size_t nl = all.find('\n');
    std::string_view line = all.substr(0, nl);
    fn(line);
    if (nl == std::string_view::npos) break;
    all.remove_prefix(nl + 1);
  }
}

void BM_ParsePowerLog(benchmark::State& state) {
  const std::string& log = powerLog();
  if (log.empty()) {
    state.SkipWithError("fixture Power.log not found");
    return;
  }
  size_t matches = 0;
  for (auto _ : state) {
    GameLogParser parser(
        [] { return absl::FromCivil(absl::CivilDay(2025, 8, 20), absl::UTCTimeZone()); });
    forEachLine(log, [&](std::string_view line) { parser.feedPower(line); });
    matches += parser.take().size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * log.size()));
  state.counters["matches/iter"] =
      static_cast<double>(matches) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ParsePowerLog)->Unit(benchmark::kMillisecond);

void BM_BaselineRe2LineAndTagPatterns(benchmark::State& state) {
  const std::string& log = powerLog();
  size_t tags = 0;
  for (auto _ : state) {
    forEachLine(log, [&](std::string_view line) { tags += bench::re2BaselineLine(line) ? 1 : 0; });
  }
  benchmark::DoNotOptimize(tags);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * log.size()));
}
BENCHMARK(BM_BaselineRe2LineAndTagPatterns)->Unit(benchmark::kMillisecond);

void BM_BaselineLineSplitting(benchmark::State& state) {
  const std::string& log = powerLog();
  size_t lines = 0;
  for (auto _ : state) {
    forEachLine(log, [&](std::string_view) { ++lines; });
  }
  benchmark::DoNotOptimize(lines);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * log.size()));
}
BENCHMARK(BM_BaselineLineSplitting)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirkle

BENCHMARK_MAIN();

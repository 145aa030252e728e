// The match list at a size no player reaches (100,000 matches), beside baselines measured in
// the same run: merging 100,000 matches into 100,000 against a bare stable sort of the joined
// list (the floor of any merge that must sort), and reading a 100,000-match backup against a
// generic nlohmann-json DOM parse of the same bytes (what any reader built on it pays first),
// and writing it against building and dumping an ordered nlohmann-json tree.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "matches/merge.h"
#include "matches/records.h"
#include "nlohmann/json.hpp"

namespace {

constexpr int kMatches = 100'000;

// Matches of one player over years: a game every 25 minutes, realistic boards and names.
std::vector<mirkle::Match> makeMatches(int n, int64_t firstSecond, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<mirkle::Match> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    mirkle::Match m;
    m.start = absl::FromUnixSeconds(firstSecond + int64_t{i} * 1500) +
              absl::Microseconds(static_cast<int64_t>(rng() % 1'000'000));
    m.heroID = "TB_BaconShop_HERO_" + std::to_string(rng() % 120);
    m.place = 1 + static_cast<int>(rng() % 8);
    for (int b = 0; b < 7; ++b) m.boardIDs.push_back("BG_Minion_" + std::to_string(rng() % 400));
    m.playerName = m.account = "Player#" + std::to_string(1000 + rng() % 3);
    out.push_back(std::move(m));
  }
  return out;
}

// Existing: 100,000 matches. Incoming: 100,000, half of them already known (the other half
// new), in a shuffled order as an import of several files would bring them.
struct MergeInput {
  std::vector<mirkle::Match> existing;
  std::vector<mirkle::Match> incoming;
};

const MergeInput& mergeCase() {
  static const MergeInput input = [] {
    MergeInput in;
    in.existing = makeMatches(kMatches, 1'600'000'000, 1);
    in.incoming.assign(in.existing.begin() + kMatches / 2, in.existing.end());
    std::vector<mirkle::Match> fresh =
        makeMatches(kMatches / 2, 1'600'000'000 + int64_t{kMatches} * 1500, 2);
    in.incoming.insert(in.incoming.end(), fresh.begin(), fresh.end());
    std::shuffle(in.incoming.begin(), in.incoming.end(), std::mt19937(3));
    return in;
  }();
  return input;
}

const std::string& backupBytes() {
  static const std::string bytes =
      mirkle::exportMatchesBackup(makeMatches(kMatches, 1'600'000'000, 4),
                                  absl::FromUnixSeconds(1'800'000'000),
                                  absl::FixedTimeZone(8 * 3600))
          .value();
  return bytes;
}

void BM_MergeMatches(benchmark::State& state) {
  const MergeInput& in = mergeCase();
  for (auto _ : state) {
    mirkle::MergeResult r = mirkle::mergeMatches(in.existing, in.incoming);
    if (r.added != kMatches / 2) state.SkipWithError("wrong merge");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * (in.existing.size() + in.incoming.size()));
}
BENCHMARK(BM_MergeMatches)->Unit(benchmark::kMillisecond);

void BM_MergeBaselineCopyAndStableSort(benchmark::State& state) {
  const MergeInput& in = mergeCase();
  for (auto _ : state) {
    std::vector<mirkle::Match> all;
    all.reserve(in.existing.size() + in.incoming.size());
    all.insert(all.end(), in.existing.begin(), in.existing.end());
    all.insert(all.end(), in.incoming.begin(), in.incoming.end());
    std::stable_sort(all.begin(), all.end(), [](const mirkle::Match& a, const mirkle::Match& b) {
      return a.start < b.start;
    });
    benchmark::DoNotOptimize(all);
  }
  state.SetItemsProcessed(state.iterations() * (in.existing.size() + in.incoming.size()));
}
BENCHMARK(BM_MergeBaselineCopyAndStableSort)->Unit(benchmark::kMillisecond);

void BM_ParseMatchesBackup(benchmark::State& state) {
  const std::string& bytes = backupBytes();
  for (auto _ : state) {
    auto matches = mirkle::parseMatchesBackup(bytes);
    if (!matches.ok() || matches->size() != kMatches) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(matches);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  state.SetItemsProcessed(state.iterations() * kMatches);
}
BENCHMARK(BM_ParseMatchesBackup)->Unit(benchmark::kMillisecond);

void BM_ParseBaselineNlohmannDom(benchmark::State& state) {
  const std::string& bytes = backupBytes();
  for (auto _ : state) {
    nlohmann::json doc = nlohmann::json::parse(bytes);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  state.SetItemsProcessed(state.iterations() * kMatches);
}
BENCHMARK(BM_ParseBaselineNlohmannDom)->Unit(benchmark::kMillisecond);

void BM_ExportMatchesBackup(benchmark::State& state) {
  static const std::vector<mirkle::Match> matches = makeMatches(kMatches, 1'600'000'000, 4);
  const absl::TimeZone zone = absl::FixedTimeZone(8 * 3600);
  for (auto _ : state) {
    auto bytes = mirkle::exportMatchesBackup(matches, absl::FromUnixSeconds(1'800'000'000), zone);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kMatches);
}
BENCHMARK(BM_ExportMatchesBackup)->Unit(benchmark::kMillisecond);

// The same document built as an ordered nlohmann-json tree and dumped, as a generic writer
// would; times formatted the same way.
void BM_ExportBaselineOrderedJsonDump(benchmark::State& state) {
  using ojson = nlohmann::ordered_json;
  static const std::vector<mirkle::Match> matches = makeMatches(kMatches, 1'600'000'000, 4);
  const absl::TimeZone zone = absl::FixedTimeZone(8 * 3600);
  for (auto _ : state) {
    ojson doc = ojson::object();
    doc["app"] = "mirkle";
    doc["type"] = "bgMatches";
    doc["version"] = 1;
    doc["exportedAt"] = "2027-01-15T16:00:00+08:00";
    ojson& list = doc["matches"] = ojson::array();
    for (const mirkle::Match& m : matches) {
      const mirkle::MatchFileRecord r = mirkle::matchToRecord(m, zone);
      ojson o = ojson::object();
      o["start"] = mirkle::formatMatchTime(r.start);
      o["heroId"] = r.heroId;
      o["place"] = r.place;
      o["boardIds"] = r.boardIds;
      o["playerName"] = r.playerName;
      o["account"] = r.account;
      list.push_back(std::move(o));
    }
    std::string bytes = doc.dump(2, ' ', false, ojson::error_handler_t::replace);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kMatches);
}
BENCHMARK(BM_ExportBaselineOrderedJsonDump)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The data service's status snapshot on a real package (the fixture card list trimmed and
// written as the download writes it). The UI asks for one every few seconds, and every 400 ms
// while a download runs. Baseline: reading the same four files' bytes without decoding them.
// And the board tribes of three locales' packages read as one list, as start-up and every pool
// refresh read them; baseline: the three files' bytes.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/data_service.h"
#include "data/package_files.h"
#include "data/trim.h"
#include "platform/atomic_file.h"
#include "support/write_package.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

const fs::path& packageDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / "mirkle_data_bench";
    fs::remove_all(d);
    fs::create_directories(d);
    auto bytes =
        readFile(fs::path(MIRKLE_SHARED_FIXTURES_DIR) / "cards" / "cards.bg-real.enUS.json");
    if (!bytes.ok()) {
      std::fprintf(stderr,
                   "%s (the card list comes from the shared fixtures beside the checkout)\n",
                   bytes.status().ToString().c_str());
      std::exit(1);
    }
    for (const char* locale : {"enUS", "zhCN", "jaJP"}) {
      if (!test_support::writePackage(d, locale, *bytes).ok()) std::abort();
    }
    return d;
  }();
  return dir;
}

void BM_ReadPackageFilesRaw(benchmark::State& state) {
  const fs::path& dir = packageDir();
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const char* stem : {"meta", "pool", "spells", "heroes"}) {
      auto b = readFile(dir / packageFileName(stem, "enUS"));
      if (!b.ok()) std::abort();
      bytes += b->size();
      benchmark::DoNotOptimize(b->data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ReadPackageFilesRaw)->Unit(benchmark::kMicrosecond);

void BM_GetStatus(benchmark::State& state) {
  CurlHttpClient http(kUserAgent);  // never used: a snapshot does no network
  DataService svc(
      packageDir(), [] { return std::string("enUS"); }, http);
  for (auto _ : state) {
    DataStatus st = svc.getStatus();
    if (st.State != kStateReady) std::abort();
    benchmark::DoNotOptimize(st);
  }
}
BENCHMARK(BM_GetStatus)->Unit(benchmark::kMicrosecond);

void BM_ReadBoardTribesRaw(benchmark::State& state) {
  const fs::path& dir = packageDir();
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const char* locale : {"enUS", "zhCN", "jaJP"}) {
      auto b = readFile(dir / packageFileName(kBoardTribesStem, locale));
      if (!b.ok()) std::abort();
      bytes += b->size();
      benchmark::DoNotOptimize(b->data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ReadBoardTribesRaw)->Unit(benchmark::kMicrosecond);

void BM_ReadBoardTribes(benchmark::State& state) {
  const fs::path& dir = packageDir();
  size_t cards = 0;
  for (auto _ : state) {
    const std::vector<TribeGroup> groups = readPackageBoardTribes(dir);
    cards = 0;
    for (const TribeGroup& g : groups) cards += g.IDs.size();
    if (cards == 0) std::abort();
    benchmark::DoNotOptimize(groups.data());
  }
  state.counters["cards"] = static_cast<double>(cards);
}
BENCHMARK(BM_ReadBoardTribes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mirkle

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::temp_directory_path() / "mirkle_data_bench", ec);
  return 0;
}

// The card art cache: scaling one card-sized image against decoding it alone; a prefetch of 300
// cards from a local server with six fetch slots against fetching them one at a time; an
// eviction pass over 5,000 files against listing them; and the resident memory of 300 loaded
// bitmaps against a store that would keep their decoded pixels; the peak memory of a prefetch of
// 4096 x 4096 bombs against six of them decoded without a size cap.
//
//   mirkle_bench_images [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spng.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "data/package_files.h"
#include "images/bitmap_store.h"
#include "images/image_cache.h"
#include "images/png_scale.h"
#include "images/test_art.h"
#include "platform/atomic_file.h"

namespace {

namespace fs = std::filesystem;
using namespace mirkle;

// Card-like art: a 512 x 700 portrait with a 12-pixel white frame, a painted gradient with
// grain, a dark oval "portrait" and a gem band, so it compresses like real art does.
RgbaImage cardArt(uint32_t seed) {
  RgbaImage img = testing::makeArt(512, 700, 12, seed);
  uint32_t noise = seed * 747796405u + 2891336453u;
  for (int y = 12; y < 688; ++y) {
    for (int x = 12; x < 500; ++x) {
      uint8_t* p = &img.pixels[(static_cast<size_t>(y) * 512 + x) * 4];
      const double dx = (x - 256) / 180.0;
      const double dy = (y - 300) / 240.0;
      noise = noise * 1664525u + 1013904223u;
      const int grain = static_cast<int>(noise >> 29);
      if (dx * dx + dy * dy < 1.0) {
        p[0] = static_cast<uint8_t>(60 + 80 * std::sin(x * 0.03 + seed) + grain);
        p[1] = static_cast<uint8_t>(70 + 60 * std::cos(y * 0.02) + grain);
        p[2] = static_cast<uint8_t>(90 + (x ^ y) % 40);
      } else if (y > 560 && y < 620) {
        p[0] = static_cast<uint8_t>(180 + grain);
        p[1] = 140;
        p[2] = static_cast<uint8_t>(40 + (x % 16));
      }
    }
  }
  return img;
}

const std::string& cardPNG() {
  static const std::string png = testing::encodeOrDie(cardArt(1));
  return png;
}

void BM_ScalePNG_Card(benchmark::State& state) {
  const std::string& in = cardPNG();
  for (auto _ : state) {
    absl::StatusOr<std::string> out = scalePNG(in);
    if (!out.ok()) state.SkipWithError("scalePNG failed");
    benchmark::DoNotOptimize(out);
  }
  state.counters["inKB"] = static_cast<double>(in.size()) / 1024.0;
}
BENCHMARK(BM_ScalePNG_Card)->Unit(benchmark::kMillisecond);

// Baseline: decoding the same file, the least any processing must do.
void BM_DecodePNG_Card_Baseline(benchmark::State& state) {
  const std::string& in = cardPNG();
  for (auto _ : state) {
    absl::StatusOr<RgbaImage> img = decodePNG(in);
    if (!img.ok()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(img);
  }
}
BENCHMARK(BM_DecodePNG_Card_Baseline)->Unit(benchmark::kMillisecond);

fs::path benchDir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() /
                 ("mirkle-bench-images-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

constexpr int kCards = 300;

// A package of 300 minions in `dataDir`, all served (24 distinct card images, served by ID)
// after `delayMs`, the network's share of each fetch.
testing::ArtServer& artServer(const fs::path& dataDir, int delayMs) {
  static testing::ArtServer* server = new testing::ArtServer;
  static std::vector<std::string> pngs;
  if (pngs.empty()) {
    for (uint32_t i = 0; i < 24; ++i) pngs.push_back(testing::encodeOrDie(cardArt(i + 2)));
  }
  for (int i = 0; i < kCards; ++i) {
    server->serve(
        "BG_B" + std::to_string(i),
        testing::ServedArt{pngs[static_cast<size_t>(i) % pngs.size()], 200, delayMs, false});
  }
  std::vector<Minion> pool;
  for (int i = 0; i < kCards; ++i) pool.push_back(Minion{.ID = "BG_B" + std::to_string(i)});
  if (!writePoolFile(dataDir, "zhCN", pool).ok()) std::abort();
  return *server;
}

void BM_Prefetch300_SixSlots(benchmark::State& state) {
  const fs::path root = benchDir("prefetch");
  testing::ArtServer& server = artServer(root, static_cast<int>(state.range(0)));
  CurlHttpClient http(kUserAgent);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(root / "img");
    ImageCache cache(root / "img", root, http, server.endpoint());
    state.ResumeTiming();
    if (!cache.prefetchPool().ok()) state.SkipWithError("prefetch did not start");
    while (cache.getImageStatus().State != kImageStateIdle) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    state.PauseTiming();
    if (cache.getImageStatus().CachedCount != kCards) state.SkipWithError("cards missing");
    state.ResumeTiming();
  }
  state.counters["images/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kCards),
                                                  benchmark::Counter::kIsRate);
  fs::remove_all(root);
}
BENCHMARK(BM_Prefetch300_SixSlots)
    ->ArgName("delayMs")
    ->Arg(20)
    ->Arg(150)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// Baseline: the same 300 cards fetched one at a time, as with a single slot. With a short
// round trip both are bound by the CPU (decode, scale, encode); with a longer one the six
// slots overlap the waiting.
void BM_Prefetch300_OneAtATime_Baseline(benchmark::State& state) {
  const fs::path root = benchDir("sequential");
  testing::ArtServer& server = artServer(root, static_cast<int>(state.range(0)));
  CurlHttpClient http(kUserAgent);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(root / "img");
    ImageCache cache(root / "img", root, http, server.endpoint());
    state.ResumeTiming();
    for (int i = 0; i < kCards; ++i) {
      if (!cache.ensureLazy("BG_B" + std::to_string(i)).ok()) state.SkipWithError("fetch failed");
    }
  }
  state.counters["images/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kCards),
                                                  benchmark::Counter::kIsRate);
  fs::remove_all(root);
}
BENCHMARK(BM_Prefetch300_OneAtATime_Baseline)
    ->ArgName("delayMs")
    ->Arg(20)
    ->Arg(150)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

constexpr int kEvictFiles = 5000;
constexpr int64_t kEvictFileBytes = 50 * 1024;  // 5,000 x 50 KiB = 244 MiB: past the high mark

// 5,000 sparse files with distinct store times; only the missing ones are made again.
void fillEvictionDir(const fs::path& dir) {
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(48);
  for (int i = 0; i < kEvictFiles; ++i) {
    const fs::path p = dir / ("BG_E" + std::to_string(i) + ".png");
    if (fs::exists(p)) continue;
    { std::ofstream(p).put('x'); }
    fs::resize_file(p, kEvictFileBytes);
    fs::last_write_time(p, base + std::chrono::seconds(i));
  }
}

void BM_EvictionPass5000(benchmark::State& state) {
  const fs::path root = benchDir("evict");
  CurlHttpClient http(kUserAgent);
  ImageCache cache(root / "img", root, http, "http://127.0.0.1:9");
  int64_t left = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fillEvictionDir(root / "img");
    state.ResumeTiming();
    cache.evictIfNeeded();
    state.PauseTiming();
    left = cache.scanCache().bytes;
    state.ResumeTiming();
  }
  state.counters["leftMiB"] = static_cast<double>(left) / (1 << 20);
  fs::remove_all(root);
}
BENCHMARK(BM_EvictionPass5000)->Unit(benchmark::kMillisecond)->Iterations(10);

// Baseline: listing the same 5,000 files with their sizes, which every pass must do.
void BM_ScanCache5000_Baseline(benchmark::State& state) {
  const fs::path root = benchDir("scan");
  CurlHttpClient http(kUserAgent);
  ImageCache cache(root / "img", root, http, "http://127.0.0.1:9");
  fillEvictionDir(root / "img");
  for (auto _ : state) benchmark::DoNotOptimize(cache.scanCache());
  fs::remove_all(root);
}
BENCHMARK(BM_ScanCache5000_Baseline)->Unit(benchmark::kMillisecond)->Iterations(10);

long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Loads 300 cached cards through a bitmap store whose upload either drops the pixels (as the
// GPU upload lets the store do) or keeps a copy (the baseline: bitmaps held in memory).
void loadBitmaps(benchmark::State& state, bool keepPixels) {
  const fs::path root = benchDir(keepPixels ? "bitmaps-keep" : "bitmaps");
  CurlHttpClient http(kUserAgent);
  ImageCache cache(root / "img", root, http, "http://127.0.0.1:9");
  std::vector<std::string> ids;
  for (int i = 0; i < kCards; ++i) {
    ids.push_back("BG_P" + std::to_string(i));
    absl::StatusOr<std::string> art = scalePNG(testing::encodeOrDie(cardArt(100 + i)));
    if (!art.ok() || !writeFileAtomic(cache.artPath(ids.back()), *art).ok()) std::abort();
  }
  int64_t decodedBytes = 0;
  std::vector<std::vector<uint8_t>> kept;
  long before = 0;
  long after = 0;
  for (auto _ : state) {
    std::vector<std::function<void()>> posted;
    std::mutex postedMu;
    BitmapStore store(cache, [&](const RgbaImage& img) -> absl::StatusOr<Bitmap> {
      decodedBytes += static_cast<int64_t>(img.pixels.size());
      if (keepPixels) kept.push_back(img.pixels);
      return Bitmap{1, img.width, img.height};
    });
    store.setUpdate([&](std::function<void()> fn) {
      std::lock_guard lock(postedMu);
      posted.push_back(std::move(fn));
    });
    malloc_trim(0);
    before = residentKiB();
    store.warm(ids);
    store.waitForLoaders();
    for (auto& fn : posted) fn();
    posted.clear();
    posted.shrink_to_fit();
    malloc_trim(0);
    after = residentKiB();
    for (const std::string& id : ids) {
      if (!store.get(id)) state.SkipWithError("bitmap missing");
    }
  }
  state.counters["decodedMiB"] =
      static_cast<double>(decodedBytes) / static_cast<double>(state.iterations()) / (1 << 20);
  state.counters["rssGrowthMiB"] = static_cast<double>(after - before) / 1024.0;
  fs::remove_all(root);
}

void BM_Bitmaps300_Memory(benchmark::State& state) { loadBitmaps(state, false); }
BENCHMARK(BM_Bitmaps300_Memory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Bitmaps300_KeepingPixels_Baseline(benchmark::State& state) { loadBitmaps(state, true); }
BENCHMARK(BM_Bitmaps300_KeepingPixels_Baseline)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The highest resident size since the last reset (VmHWM), and the reset itself.
long peakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

constexpr int kBombs = 60;
constexpr int kBombSide = 4096;

// A few kilobytes of PNG that decode to 64 MiB: what a broken or hostile art host could serve.
const std::string& bombPNG() {
  static const std::string png = [] {
    RgbaImage img{.width = kBombSide, .height = kBombSide, .pixels = {}};
    img.pixels.assign(static_cast<size_t>(kBombSide) * kBombSide * 4, 90);
    return testing::encodeOrDie(img);
  }();
  return png;
}

// A prefetch of 60 cards whose art is such a bomb, six fetches at once: the decoder refuses each
// from its header, so the peak stays near that of ordinary art.
void BM_PrefetchBombs_PeakMemory(benchmark::State& state) {
  const fs::path root = benchDir("bombs");
  testing::ArtServer server;
  std::vector<Minion> pool;
  for (int i = 0; i < kBombs; ++i) {
    pool.push_back(Minion{.ID = "BG_X" + std::to_string(i)});
    server.serve(pool.back().ID, bombPNG());
  }
  if (!writePoolFile(root, "zhCN", pool).ok()) std::abort();
  CurlHttpClient http(kUserAgent);
  long growth = 0;
  for (auto _ : state) {
    fs::remove_all(root / "img");
    ImageCache cache(root / "img", root, http, server.endpoint());
    malloc_trim(0);
    resetPeakResident();
    const long before = residentKiB();
    if (!cache.prefetchPool().ok()) state.SkipWithError("prefetch did not start");
    while (cache.getImageStatus().State != kImageStateIdle) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    growth = peakResidentKiB() - before;
    if (cache.getImageStatus().FailedCount != kBombs) state.SkipWithError("a bomb was accepted");
  }
  state.counters["bombKiB"] = static_cast<double>(bombPNG().size()) / 1024.0;
  state.counters["peakGrowthMiB"] = static_cast<double>(growth) / 1024.0;
  fs::remove_all(root);
}
BENCHMARK(BM_PrefetchBombs_PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Baseline: six of those bombs decoded at once without a size cap, as six prefetch slots would
// without one.
void BM_DecodeBombs_Uncapped_Baseline(benchmark::State& state) {
  const std::string& png = bombPNG();
  long growth = 0;
  for (auto _ : state) {
    malloc_trim(0);
    resetPeakResident();
    const long before = residentKiB();
    std::vector<std::thread> slots;
    for (int i = 0; i < kFetchSlots; ++i) {
      slots.emplace_back([&png, &state] {
        spng_ctx* ctx = spng_ctx_new(0);
        size_t size = 0;
        std::vector<uint8_t> out;
        if (spng_set_png_buffer(ctx, png.data(), png.size()) != 0 ||
            spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) != 0) {
          state.SkipWithError("not a PNG");
        } else {
          out.resize(size);
          if (spng_decode_image(ctx, out.data(), size, SPNG_FMT_RGBA8, 0) != 0) {
            state.SkipWithError("decode failed");
          }
        }
        benchmark::DoNotOptimize(out.data());
        spng_ctx_free(ctx);
      });
    }
    for (std::thread& t : slots) t.join();
    growth = peakResidentKiB() - before;
  }
  state.counters["peakGrowthMiB"] = static_cast<double>(growth) / 1024.0;
}
BENCHMARK(BM_DecodeBombs_Uncapped_Baseline)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

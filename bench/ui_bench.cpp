// Start-up, page frames and a full font atlas build, each beside a baseline measured in the same
// run:
//   start-up to first frame  vs  a bare window's first frame
//   settings page frame      vs  an empty frame of the same window
//   atlas with every catalogue code point (3 languages)  vs  an ASCII-only atlas
//   atlas rebuilt for 40 new CJK names  vs  the same atlas rebuilt with nothing new
//   compendium frame (whole pool, art loaded, pointer over a cell)  vs  the empty frame
//   compendium frame after a filter change (lists made again)       vs  the same
//   data page frame with 5,000 cached art files                      vs  the empty frame
//   stats page frame over 10,000 matches (and after a sort change)  vs  the empty frame
//   comps page frame, every thumbnail's art loaded                   vs  the empty frame
// the CPU time of ten idle seconds on the stats and the comps page,
// and the private memory after the start, on each page and once every pool card's art has been
// shown.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <benchmark/benchmark.h>

#include "anon_resident.h"
#include "app/startup.h"
#include "app/stats_ops.h"
#include "images/bitmap_store.h"
#include "images/image_cache.h"
#include "images/png_scale.h"
#include "locales/catalog.h"
#include "pages/views.h"
#include "platform/atomic_file.h"
#include "platform/desktop.h"
#include "platform/font_atlas.h"
#include "support/card_list.h"
#include "support/comps_cards.h"
#include "support/fixtures.h"
#include "support/match_year.h"
#include "support/write_package.h"
#include "ui/fonts.h"
#include "ui/item_registry.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

// Keeps the benchmarks away from the user's settings and running instance.
void privateDirs() {
  static const fs::path root = [] {
    fs::path p = fs::temp_directory_path() / ("mirkle_bench_" + std::to_string(::getpid()));
    fs::create_directories(p / "run");
    fs::permissions(p / "run", fs::perms::owner_all);
    setenv("XDG_CONFIG_HOME", (p / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (p / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (p / "run").c_str(), 1);
    return p;
  }();
  (void)root;
}

void drawFirstFrame(platform::Desktop& d) {
  while (d.framesDrawn() == 0) d.turn(absl::Milliseconds(5));
}

void BM_StartupToFirstFrame(benchmark::State& state) {
  privateDirs();
  for (auto _ : state) {
    auto m = Mirkle::start(mirkleViews(),
                           {.cardDatabase = "http://127.0.0.1:9", .art = "http://127.0.0.1:9"});
    if (!m.ok()) {
      state.SkipWithError(std::string(m.status().message()).c_str());
      return;
    }
    drawFirstFrame((*m)->desktop());
  }
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BareWindowFirstFrame(benchmark::State& state) {
  privateDirs();
  for (auto _ : state) {
    platform::DesktopOptions o;
    o.window.title = "bench";
    auto d = platform::Desktop::create(o);
    if (!d.ok()) {
      state.SkipWithError(std::string(d.status().message()).c_str());
      return;
    }
    drawFirstFrame(**d);
  }
}
BENCHMARK(BM_BareWindowFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void frameLoop(benchmark::State& state, const char* route) {
  privateDirs();
  auto m = Mirkle::start(mirkleViews(),
                         {.cardDatabase = "http://127.0.0.1:9", .art = "http://127.0.0.1:9"});
  if (!m.ok()) {
    state.SkipWithError(std::string(m.status().message()).c_str());
    return;
  }
  platform::Desktop& d = (*m)->desktop();
  if (route) {
    (*m)->state().router.push(route);
  } else {
    d.rootView = [] {};
  }
  drawFirstFrame(d);
  for (auto _ : state) {
    d.requestFrame();
    d.turn(absl::ZeroDuration());
  }
}

void BM_SettingsPageFrame(benchmark::State& state) { frameLoop(state, "/settings"); }
BENCHMARK(BM_SettingsPageFrame)->Unit(benchmark::kMicrosecond);

void BM_EmptyFrame(benchmark::State& state) { frameLoop(state, nullptr); }
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

// The real big card list when the shared fixtures are there, else a made one of its pool's
// size.
std::string benchCardList() {
  auto real = readFile(fs::path(MIRKLE_SHARED_FIXTURES_DIR) / "cards/cards.bg-real.big.enUS.json",
                       size_t{64} << 20);
  if (real.ok()) return *std::move(real);
  nlohmann::json cards = test_support::cardList(260, 58, 111);
  for (auto& card : cards) card["text"] = "<b>Battlecry:</b> Give a friendly minion +2/+2.";
  return cards.dump();
}

// mirkle started with a package on disk; null (and the benchmark skipped) when it cannot start.
std::unique_ptr<Mirkle> startWithPackage(benchmark::State& state,
                                         const std::string& cardList = benchCardList()) {
  privateDirs();
  const fs::path dataDir = fs::path(std::getenv("XDG_CONFIG_HOME")) / "mirkle" / "data";
  fs::create_directories(dataDir);
  if (absl::Status st = test_support::writePackage(dataDir, "enUS", cardList); !st.ok()) {
    state.SkipWithError(std::string(st.message()).c_str());
    return nullptr;
  }
  auto m = Mirkle::start(mirkleViews(), {.cardDatabase = "http://127.0.0.1:9",
                                         .art = "http://127.0.0.1:9",
                                         .updateCheckAfter = absl::Hours(24),
                                         .prefetchAfter = absl::Hours(24)});
  if (!m.ok()) {
    state.SkipWithError(std::string(m.status().message()).c_str());
    return nullptr;
  }
  return *std::move(m);
}

// mirkle on the compendium with a package on disk and every pool card's art in the cache,
// drawn until the art of the cells on screen is loaded.
std::unique_ptr<Mirkle> compendiumWithArt(benchmark::State& state) {
  std::unique_ptr<Mirkle> m = startWithPackage(state);
  if (!m) return nullptr;
  App& a = m->state();
  platform::Desktop& d = m->desktop();
  // Art as the cache keeps it: at most kMaxArtSide on the longer side, card-shaped.
  constexpr int kArtW = kMaxArtSide * 512 / 700;
  RgbaImage art{.width = kArtW,
                .height = kMaxArtSide,
                .pixels = std::vector<uint8_t>(size_t{kArtW} * kMaxArtSide * 4, 160)};
  const std::string png = encodePNG(RgbaView::of(art)).value_or("");
  fs::create_directories(a.images->artPath("x").parent_path());
  for (const Minion& minion : a.cards.pool)
    (void)writeFileAtomic(a.images->artPath(minion.ID), png);
  a.router.push("/compendium");
  drawFirstFrame(d);
  // Until the cells on screen have their art.
  for (int i = 0; i < 2000; ++i) {
    d.requestFrame();
    d.turn(absl::Milliseconds(5));
    bool all = !a.compendiumPage.lists.value().cards.empty();
    for (size_t c = 0; c < std::min<size_t>(10, a.compendiumPage.lists.value().cards.size()); ++c) {
      all = all && a.bitmaps->get(a.compendiumPage.lists.value().cards[c].id).has_value();
    }
    if (all) break;
  }
  return m;
}

void compendiumLoop(benchmark::State& state, bool changeFilter) {
  std::unique_ptr<Mirkle> m = compendiumWithArt(state);
  if (!m) return;
  App& a = m->state();
  platform::Desktop& d = m->desktop();
  SDL_WarpMouseInWindow(d.window().sdl(), 300, 220);
  int i = 0;
  for (auto _ : state) {
    if (changeFilter) a.compendiumPage.filter.tier = (++i % 2) * 3;
    d.requestFrame();
    d.turn(absl::ZeroDuration());
  }
  state.counters["cards"] = static_cast<double>(a.compendiumPage.lists.value().cards.size());
}

void BM_CompendiumFrame(benchmark::State& state) { compendiumLoop(state, false); }
BENCHMARK(BM_CompendiumFrame)->Unit(benchmark::kMicrosecond);

void BM_CompendiumFrameAfterFilterChange(benchmark::State& state) { compendiumLoop(state, true); }
BENCHMARK(BM_CompendiumFrameAfterFilterChange)->Unit(benchmark::kMicrosecond);

// The data page with a package on disk and 5,000 art files in the cache, beside the empty frame:
// the status snapshots (package lists decoded, cache folder listed) are taken off the frame.
void BM_DataPageFrame5000Art(benchmark::State& state) {
  std::unique_ptr<Mirkle> m = startWithPackage(state);
  if (!m) return;
  App& a = m->state();
  platform::Desktop& d = m->desktop();
  fs::create_directories(a.images->dir());
  for (int i = 0; i < 5000; ++i) {
    const fs::path p = a.images->artPath("BG_F" + std::to_string(i));
    if (!fs::exists(p)) (void)writeFileAtomic(p, std::string(2048, 'x'));
  }
  a.router.push("/data");
  drawFirstFrame(d);
  // Until the first image snapshot has arrived.
  while (a.dataPage.art.at == absl::InfinitePast()) d.turn(absl::Milliseconds(5));
  for (auto _ : state) {
    d.requestFrame();
    d.turn(absl::ZeroDuration());
  }
  state.counters["cacheFiles"] = static_cast<double>(a.dataPage.art.status.CacheBytes / 2048);
}
BENCHMARK(BM_DataPageFrame5000Art)->Unit(benchmark::kMicrosecond);

// Art in the cache for every pool minion and, with `heroes`, every hero.
void cacheArt(App& a, bool heroes) {
  RgbaImage art{.width = 96, .height = 132, .pixels = std::vector<uint8_t>(96 * 132 * 4, 160)};
  const std::string png = encodePNG(RgbaView::of(art)).value_or("");
  fs::create_directories(a.images->dir());
  for (const Minion& mn : a.cards.pool) (void)writeFileAtomic(a.images->artPath(mn.ID), png);
  if (!heroes) return;
  for (const Hero& h : a.cards.heroes) (void)writeFileAtomic(a.images->artPath(h.ID), png);
  // The comps' icons head the Boards panel's rows, whether the package has the card or not.
  for (const Comp& c : compTable()) (void)writeFileAtomic(a.images->artPath(c.iconID), png);
}

// mirkle on the stats page over a made-up archive of `count` matches over 40 heroes (every hero's
// portrait and comp icon in the cache), drawn until the portraits and icons are loaded, the hero
// table sorted by the average place.
std::unique_ptr<Mirkle> statsWithMatches(benchmark::State& state, int count) {
  std::unique_ptr<Mirkle> m = startWithPackage(state);
  if (!m) return nullptr;
  App& a = m->state();
  platform::Desktop& d = m->desktop();
  cacheArt(a, true);
  a.importedMatches = test_support::matchYear(
      a.cards.heroes, a.cards.pool, absl::Now(),
      {.count = count, .span = absl::Hours(24 * 30), .accounts = {"Aurora#1234"}});
  refreshStats(a);
  a.statsPage.heroSort = {HeroColumn::Avg, false};
  a.router.push("/stats");
  drawFirstFrame(d);
  for (int i = 0; i < 400; ++i) {
    d.requestFrame();
    d.turn(absl::Milliseconds(5));
    bool all = true;
    for (const HeroStat& h : a.statsPage.snapshot->heroes)
      all = all && a.bitmaps->get(h.id).has_value();
    for (const BoardStat& c : a.statsPage.snapshot->comps)
      all = all && a.bitmaps->get(c.iconID).has_value();
    if (all) break;
  }
  return m;
}

// One frame of the stats page (every panel is laid out each frame, on screen or not) with
// 10,000 matches in the window, beside BM_EmptyFrame; and with the hero table's sort changed
// before each frame.
void statsLoop(benchmark::State& state, bool changeSort) {
  std::unique_ptr<Mirkle> m = statsWithMatches(state, 10000);
  if (!m) return;
  App& a = m->state();
  platform::Desktop& d = m->desktop();
  SDL_WarpMouseInWindow(d.window().sdl(), 600, 500);
  int i = 0;
  for (auto _ : state) {
    if (changeSort) a.statsPage.heroSort = {kHeroColumns[static_cast<size_t>(++i % 5)], true};
    d.requestFrame();
    d.turn(absl::ZeroDuration());
  }
  state.counters["matches"] = static_cast<double>(a.statsPage.snapshot->matches.size());
  state.counters["heroes"] = static_cast<double>(a.statsPage.snapshot->heroes.size());
}

void BM_StatsPageFrame10000(benchmark::State& state) { statsLoop(state, false); }
BENCHMARK(BM_StatsPageFrame10000)->Unit(benchmark::kMicrosecond);

void BM_StatsPageFrameAfterSortChange(benchmark::State& state) { statsLoop(state, true); }
BENCHMARK(BM_StatsPageFrameAfterSortChange)->Unit(benchmark::kMicrosecond);

// The comps page with every thumbnail's art loaded, beside BM_EmptyFrame.
std::unique_ptr<Mirkle> compsWithArt(benchmark::State& state) {
  auto real = readFile(fs::path(MIRKLE_SHARED_FIXTURES_DIR) / "cards/cards.bg-real.big.enUS.json",
                       size_t{64} << 20);
  std::unique_ptr<Mirkle> m =
      startWithPackage(state, real.ok() ? *std::move(real) : test_support::compsCardList());
  if (!m) return nullptr;
  App& a = m->state();
  platform::Desktop& d = m->desktop();
  cacheArt(a, false);
  a.router.push("/comps");
  drawFirstFrame(d);
  for (int i = 0; i < 2000; ++i) {
    d.requestFrame();
    d.turn(absl::Milliseconds(5));
    bool all = !a.compsPage.lists.value().entries.empty();
    for (const CompEntry& e : a.compsPage.lists.value().entries) {
      for (const Minion* mn : e.minions) all = all && a.bitmaps->get(mn->ID).has_value();
    }
    if (all) break;
  }
  return m;
}

void BM_CompsPageFrame(benchmark::State& state) {
  std::unique_ptr<Mirkle> m = compsWithArt(state);
  if (!m) return;
  platform::Desktop& d = m->desktop();
  SDL_WarpMouseInWindow(d.window().sdl(), 600, 300);
  for (auto _ : state) {
    d.requestFrame();
    d.turn(absl::ZeroDuration());
  }
  state.counters["comps"] = static_cast<double>(m->state().compsPage.lists.value().entries.size());
}
BENCHMARK(BM_CompsPageFrame)->Unit(benchmark::kMicrosecond);

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A page left alone for ten seconds: the loop waits for events and draws only what the page
// asks for. Reports the CPU time used and the frames drawn.
void idleLoop(benchmark::State& state, Mirkle& m) {
  platform::Desktop& d = m.desktop();
  for (int i = 0; i < 50; ++i) d.turn(absl::Milliseconds(20));  // animations end
  double cpu = 0;
  int frames = 0;
  for (auto _ : state) {
    const double before = cpuSeconds();
    const absl::Time until = absl::Now() + absl::Seconds(10);
    while (absl::Now() < until) frames += d.turn(absl::Milliseconds(500)) ? 1 : 0;
    cpu = cpuSeconds() - before;
  }
  state.counters["cpuSecondsPer10s"] = cpu;
  state.counters["framesPer10s"] = frames;
}

void BM_StatsPageIdle(benchmark::State& state) {
  if (std::unique_ptr<Mirkle> m = statsWithMatches(state, 10000)) idleLoop(state, *m);
}
BENCHMARK(BM_StatsPageIdle)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CompsPageIdle(benchmark::State& state) {
  if (std::unique_ptr<Mirkle> m = compsWithArt(state)) idleLoop(state, *m);
}
BENCHMARK(BM_CompsPageIdle)->Unit(benchmark::kMillisecond)->Iterations(1);

// Frames for a second, so a page's art can arrive.
void showFor(platform::Desktop& d, absl::Duration t) {
  const absl::Time until = absl::Now() + t;
  while (absl::Now() < until) {
    d.requestFrame();
    d.turn(absl::Milliseconds(5));
  }
}

// The private memory of mirkle with a package and every card's art in the cache: with
// the compendium's first screen, on each page once its art has arrived, and once the art of every
// pool card has been shown on the compendium (the wheel scrolls the grid from top to bottom,
// waiting at each step for the art of the cells on screen). Run it alone: earlier benchmarks leave
// memory with the allocator.
void BM_MemoryByPage(benchmark::State& state) {
  std::unique_ptr<Mirkle> m = compendiumWithArt(state);
  if (!m) return;
  App& a = m->state();
  platform::Desktop& d = m->desktop();
  state.counters["firstScreenMB"] = bench::anonResidentMB();
  cacheArt(a, true);
  for (const auto& [route, name] :
       {std::pair{"/comps", "compsMB"}, std::pair{"/stats", "statsMB"},
        std::pair{"/data", "dataMB"}, std::pair{"/settings", "settingsMB"},
        std::pair{"/compendium", "compendiumMB"}}) {
    a.router.push(route);
    showFor(d, absl::Seconds(1));
    state.counters[name] = bench::anonResidentMB();
  }
  ui::setItemRegistryEnabled(true);
  SDL_WarpMouseInWindow(d.window().sdl(), 600, 500);
  d.requestFrame();
  d.turn(absl::Milliseconds(5));
  const std::string last = "card:" + std::string(a.compendiumPage.lists.value().cards.back().id);
  int steps = 0;
  for (auto _ : state) {
    while (!ui::findItem(last) && steps < 5000) {
      SDL_Event wheel{};
      wheel.type = SDL_MOUSEWHEEL;
      wheel.wheel.windowID = SDL_GetWindowID(d.window().sdl());
      wheel.wheel.y = -1;
      SDL_PushEvent(&wheel);
      d.turn(absl::Milliseconds(5));
      ++steps;
      // The art of the cells on screen, before the next step.
      for (int wait = 0; wait < 400; ++wait) {
        bool all = true;
        for (const CardRef& c : a.compendiumPage.lists.value().cards) {
          if (ui::findItem("card:" + std::string(c.id)) && !a.bitmaps->get(c.id)) all = false;
        }
        if (all) break;
        d.requestFrame();
        d.turn(absl::Milliseconds(5));
      }
    }
  }
  ui::setItemRegistryEnabled(false);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["cards"] = static_cast<double>(a.compendiumPage.lists.value().cards.size());
  state.counters["wheelSteps"] = steps;
  state.counters["afterWholeGridMB"] = bench::anonResidentMB();
  state.counters["peakRssMB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_MemoryByPage)->Unit(benchmark::kMillisecond)->Iterations(1);

// A first build: every glyph rendered (no glyph kept from an earlier build).
void atlasBuild(benchmark::State& state, bool allCatalogues) {
  auto set = platform::resolveFontSet("zh-Hans");
  if (!set.ok()) {
    state.SkipWithError(std::string(set.status().message()).c_str());
    return;
  }
  for (auto _ : state) {
    platform::FontAtlas fonts(mirkleFontEntries());
    fonts.setFontSet(*set);
    if (allCatalogues) {
      for (const char* language : {"en", "zh-Hans", "ja"})
        fonts.addCodePoints(locales::catalogueCodePoints(language));
    }
    state.counters["codePoints"] = static_cast<double>(fonts.codePointCount());
    ImFontAtlas atlas;
    auto built = fonts.build(&atlas, 1.0f);
    if (!built.ok()) {
      state.SkipWithError(std::string(built.status().message()).c_str());
      return;
    }
    state.counters["texWidth"] = atlas.TexWidth;
    state.counters["texHeight"] = atlas.TexHeight;
  }
}

void BM_FontAtlasAllCatalogues(benchmark::State& state) { atlasBuild(state, true); }
BENCHMARK(BM_FontAtlasAllCatalogues)->Unit(benchmark::kMillisecond);

void BM_FontAtlasAsciiOnly(benchmark::State& state) { atlasBuild(state, false); }
BENCHMARK(BM_FontAtlasAsciiOnly)->Unit(benchmark::kMillisecond);

// The atlas of a Chinese interface with a Chinese card list loaded, rebuilt when 40 players'
// names with characters it lacks arrive at once (an archive imported), against the same rebuild
// with nothing new (what a change of display scale costs).
void atlasRebuild(benchmark::State& state, bool newNames) {
  const fs::path cards =
      test_support::sharedFixturePath("cards/zhCN_cards.collectible_2026-04.json");
  std::ifstream in(cards, std::ios::binary);
  if (!in) {
    state.SkipWithError("no Chinese card list among the shared fixtures");
    return;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  platform::FontAtlas fonts(mirkleFontEntries());
  auto set = platform::resolveFontSet("zh-Hans");
  if (!set.ok()) {
    state.SkipWithError(std::string(set.status().message()).c_str());
    return;
  }
  fonts.setFontSet(*set);
  fonts.addCodePoints(locales::catalogueCodePoints("zh-Hans"));
  fonts.addText(text);
  ImFontAtlas atlas;
  if (!fonts.build(&atlas, 1.0f).ok()) {
    state.SkipWithError("atlas build failed");
    return;
  }
  const size_t before = fonts.codePointCount();
  // Unified ideographs the card list does not use, three to a name.
  char32_t next = 0x4E00;
  for (auto _ : state) {
    if (newNames) {
      state.PauseTiming();
      std::vector<char32_t> names;
      while (names.size() < 40 * 3 && next < 0x9FFF) {
        const size_t had = fonts.codePointCount();
        fonts.addCodePoints({next++});
        if (fonts.codePointCount() > had) names.push_back(next - 1);
      }
      state.ResumeTiming();
    }
    auto built = fonts.build(&atlas, 1.0f);
    if (!built.ok()) {
      state.SkipWithError(std::string(built.status().message()).c_str());
      break;
    }
  }
  state.counters["codePointsBefore"] = static_cast<double>(before);
  state.counters["codePointsAfter"] = static_cast<double>(fonts.codePointCount());
  state.counters["texHeight"] = atlas.TexHeight;
}

void BM_FontAtlasRebuildFor40NewNames(benchmark::State& state) { atlasRebuild(state, true); }
BENCHMARK(BM_FontAtlasRebuildFor40NewNames)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FontAtlasRebuildNothingNew(benchmark::State& state) { atlasRebuild(state, false); }
BENCHMARK(BM_FontAtlasRebuildNothingNew)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace mirkle

BENCHMARK_MAIN();

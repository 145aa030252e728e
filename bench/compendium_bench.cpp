// The model work of one compendium frame and one comps frame on the real card list (the large
// variant, trimmed once): the filtered list, the grid rows and the select option lists, all
// rebuilt on every frame. Baseline: one pass that only collects a reference to every pool
// minion, the least any per-frame listing can do.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "compendium/card_text.h"
#include "compendium/filtering.h"
#include "comps/comps.h"
#include "data/trim.h"
#include "platform/atomic_file.h"

namespace mirkle {
namespace {

const CardLists& lists() {
  static const CardLists loaded = [] {
    auto bytes = readFile(
        std::filesystem::path(MIRKLE_SHARED_FIXTURES_DIR) / "cards" / "cards.bg-real.big.enUS.json",
        64 << 20);
    if (!bytes.ok()) {
      std::fprintf(stderr,
                   "%s (the card list comes from the shared fixtures beside the checkout)\n",
                   bytes.status().ToString().c_str());
      std::exit(1);
    }
    auto package = trimPackage(*bytes);
    if (!package.ok()) std::abort();
    return makeCardLists(std::move(package->pool), std::move(package->spells),
                         std::move(package->heroes), HeroArchive{});
  }();
  return loaded;
}

FilterState duos() {
  FilterState f;
  f.mode = "duos";
  return f;
}

void BM_Baseline_CollectPool(benchmark::State& state) {
  const CardLists& l = lists();
  std::vector<const Minion*> out;
  for (auto _ : state) {
    out.clear();
    for (const Minion& m : l.pool) out.push_back(&m);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["cards"] = static_cast<double>(out.size());
}
BENCHMARK(BM_Baseline_CollectPool)->Unit(benchmark::kMicrosecond);

// The whole pool, without a search (the most cards a frame lists) and with one.
void BM_FilteredCards(benchmark::State& state, std::string_view search) {
  const CardLists& l = lists();
  const FilterState f = duos();
  std::vector<CardRef> out;
  for (auto _ : state) {
    filteredCards(l, f, search, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["cards"] = static_cast<double>(out.size());
}
BENCHMARK_CAPTURE(BM_FilteredCards, NoSearch, "")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FilteredCards, Search, " Th ")->Unit(benchmark::kMicrosecond);

// The same search without the prepared lower-case keys: what case-mapping every card on every
// frame would cost.
void BM_FilteredCards_SearchWithoutKeys(benchmark::State& state) {
  CardLists l = lists();
  l.poolKeys.clear();
  const FilterState f = duos();
  std::vector<CardRef> out;
  for (auto _ : state) {
    filteredCards(l, f, " Th ", out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["cards"] = static_cast<double>(out.size());
}
BENCHMARK(BM_FilteredCards_SearchWithoutKeys)->Unit(benchmark::kMicrosecond);

void BM_GridRows(benchmark::State& state) {
  std::vector<CardRef> cards = filteredCards(lists(), duos(), "");
  size_t rows = 0;
  for (auto _ : state) {
    auto built = cardGridRows(cards, 7);
    rows = built.size();
    benchmark::DoNotOptimize(built.data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_GridRows)->Unit(benchmark::kMicrosecond);

void BM_OptionLists(benchmark::State& state) {
  const CardLists& l = lists();
  for (auto _ : state) {
    auto tiers = tierSelectLabels("en");
    auto races = raceSelectOptions(availableRaces(l.pool), "en");
    auto mechanics = mechanicSelectLabels(availableMechanics(l.pool), "en");
    benchmark::DoNotOptimize(tiers.data());
    benchmark::DoNotOptimize(races.data());
    benchmark::DoNotOptimize(mechanics.data());
  }
}
BENCHMARK(BM_OptionLists)->Unit(benchmark::kMicrosecond);

// Everything the compendium page asks of the model in one frame of the minions view.
void BM_CompendiumFrame(benchmark::State& state) {
  const CardLists& l = lists();
  FilterState f = duos();
  std::vector<CardRef> cards;
  float gridWinW = 1200;
  for (auto _ : state) {
    const bool active = hasActiveFilter(f, "");
    filteredCards(l, f, "", cards);
    const int cols = compendiumCols(979);
    const bool animate = canAnimateReflow(1200, gridWinW);
    auto rows = cardGridRows(cards, cols);
    auto tiers = tierSelectLabels("en");
    auto races = raceSelectOptions(availableRaces(l.pool), "en");
    auto mechanics = mechanicSelectLabels(availableMechanics(l.pool), "en");
    benchmark::DoNotOptimize(active);
    benchmark::DoNotOptimize(animate);
    benchmark::DoNotOptimize(rows.data());
    benchmark::DoNotOptimize(tiers.data());
    benchmark::DoNotOptimize(races.data());
    benchmark::DoNotOptimize(mechanics.data());
  }
}
BENCHMARK(BM_CompendiumFrame)->Unit(benchmark::kMicrosecond);

// The card detail of one hovered card: its text runs, subtitle and keyword labels.
void BM_CardDetail(benchmark::State& state) {
  const CardRef card = minionRef(lists().pool[100]);
  for (auto _ : state) {
    auto runs = cardTextSpans(card.text);
    auto subtitle = detailSubtitle(card, "en");
    auto labels = mechanicLabelList(card.mechanics, "en");
    benchmark::DoNotOptimize(runs.data());
    benchmark::DoNotOptimize(subtitle.data());
    benchmark::DoNotOptimize(labels.data());
  }
}
BENCHMARK(BM_CardDetail)->Unit(benchmark::kMicrosecond);

// One frame of the comps page: entries, sections and the option lists; with a search the
// names are case-mapped as they are matched.
void BM_CompsFrame(benchmark::State& state, const char* search, const char* language) {
  const CardLists& l = lists();
  CompsFilter filter;
  filter.search = search;
  size_t shown = 0;
  for (auto _ : state) {
    auto entries = compEntries(l.pool, filter, language);
    auto sections = compSections(entries);
    auto tags = compTagOptions(offeredCompTags(), language);
    auto difficulties = compDifficultyLabels(language);
    shown = entries.size();
    for (const CompEntry& entry : entries) {
      benchmark::DoNotOptimize(entry.comp->name(language));
      benchmark::DoNotOptimize(entry.comp->desc(language));
    }
    benchmark::DoNotOptimize(sections.data());
    benchmark::DoNotOptimize(tags.data());
    benchmark::DoNotOptimize(difficulties.data());
  }
  state.counters["comps"] = static_cast<double>(shown);
}
BENCHMARK_CAPTURE(BM_CompsFrame, en, "", "en")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CompsFrame, en_search, "a", "en")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CompsFrame, ja_search, "\xe7\x8d\xa3", "ja")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mirkle

BENCHMARK_MAIN();

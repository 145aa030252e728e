// buildStatsSnapshot and the whole refresh (computeStatsRefresh: accounts, snapshot and the
// all-time comp records) over synthetic match lists of 1,000 to 100,000 matches, against a bare
// pass that only dates each match in the zone (the least any calendar-day statistic must do).
//
// Two shapes: "daily" plays 12 matches a day, so the 30-day window holds a few hundred and the
// rest is history; "window" puts every match inside a 90-day window, the worst case, where
// every match becomes a recent-match row with its tribes, its main tribe and its comp. Boards
// are pool cards at random, or (the "Comps" cases) a catalogue comp's core with pool cards;
// "NoBoards" records none. The refresh cases have boards of comps; "TwoAccounts" plays every
// other match on a second account, so the snapshot counts half of them and the comp records all.
// "WithTribes" names the boards by the tribes of every minion card a real card list has (some
// 6,000 besides the pool, as each download keeps them), so its index is as large as the
// program's.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "absl/time/civil_time.h"
#include "comps/comps.h"
#include "stats/stats.h"

namespace mirkle {
namespace {

const char* const kTribes[] = {"BEAST",  "MECHANICAL", "DEMON",     "MURLOC",
                               "DRAGON", "ELEMENTAL",  "PIRATE",    "NAGA",
                               "UNDEAD", "QUILBOAR",   "ABERRATION"};

struct fixture {
  std::vector<Minion> pool;
  std::vector<Hero> heroes;
  std::map<std::string, std::string> skins;
  std::vector<Match> matches;
  std::vector<TribeGroup> tribes;  // the pool's cards and 6,000 others
  absl::Time now;
  absl::TimeZone zone;
};

enum class Boards { None, Random, Comps };

fixture makeFixture(int count, absl::Duration span, Boards boards = Boards::Random,
                    int accounts = 1) {
  fixture f;
  absl::LoadTimeZone("Europe/Berlin", &f.zone);
  f.now = absl::FromCivil(absl::CivilSecond(2026, 12, 15, 21, 0, 0), f.zone);
  std::mt19937 rng(20261215);
  for (int i = 0; i < 260; ++i) {
    Minion m{.ID = "BG_MINION_" + std::to_string(i), .Name = "Minion " + std::to_string(i)};
    m.Races.push_back(kTribes[i % 11]);
    if (i % 7 == 0) m.Races.push_back(kTribes[(i + 3) % 11]);
    f.pool.push_back(std::move(m));
  }
  // The pool's cards with their own tribes, then the rest of the list.
  for (const Minion& m : f.pool) f.tribes.push_back(TribeGroup{.Races = m.Races, .IDs = {m.ID}});
  for (int i = 0; i < 6000; ++i) {
    if (i < 11) f.tribes.push_back(TribeGroup{.Races = {kTribes[i]}});
    f.tribes[f.pool.size() + static_cast<size_t>(i % 11)].IDs.push_back("CARD_" +
                                                                        std::to_string(i));
  }
  for (int i = 0; i < 110; ++i) {
    f.heroes.push_back(Hero{.ID = "BG_HERO_" + std::to_string(i),
                            .Name = "Hero " + std::to_string(i),
                            .DbfId = 50000 + i});
  }
  for (int i = 0; i < 40; ++i) f.skins[std::to_string(90000 + i)] = f.heroes[i].ID;

  const double step = absl::ToDoubleSeconds(span) / count;
  for (int i = 0; i < count; ++i) {
    Match m;
    m.start = f.now - span + absl::Seconds(step * i);
    const int hero = static_cast<int>(rng() % 110);
    m.heroID = "BG_HERO_" + std::to_string(hero);
    m.heroDbf = hero < 40 && rng() % 4 == 0 ? 90000 + hero : 50000 + hero;
    m.place = static_cast<int>(rng() % 9);  // 0: a match without a place
    m.duos = rng() % 5 == 0;
    m.friendly = rng() % 50 == 0;
    if (boards == Boards::Comps) {
      const Comp& comp = compTable()[rng() % compTable().size()];
      for (const std::string& id : comp.core) m.boardIDs.push_back(id);
    }
    while (boards != Boards::None && m.boardIDs.size() < 7) {
      std::string id = "BG_MINION_" + std::to_string(rng() % 260);
      if (rng() % 6 == 0) id += "_G";
      m.boardIDs.push_back(std::move(id));
    }
    m.tribes = {kTribes[rng() % 11]};
    m.account = accounts > 1 && i % 2 == 1 ? "Second#5678" : "Player#1234";
    m.playerName = m.account;
    f.matches.push_back(std::move(m));
  }
  return f;
}

void snapshot(benchmark::State& state, absl::Duration perMatch, int days,
              Boards boards = Boards::Random) {
  const int count = static_cast<int>(state.range(0));
  const absl::Duration span =
      perMatch > absl::ZeroDuration() ? perMatch * count : absl::Hours(24) * (days - 1);
  const fixture f = makeFixture(count, span, boards);
  for (auto _ : state) {
    StatsSnapshot s = buildStatsSnapshot({.matches = f.matches,
                                          .pool = f.pool,
                                          .comps = compTable(),
                                          .heroes = f.heroes,
                                          .skinDbfs = &f.skins,
                                          .now = f.now,
                                          .zone = f.zone,
                                          .days = days,
                                          .language = "en"});
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// About 12 matches a day, 30-day window.
void BM_SnapshotDaily(benchmark::State& state) { snapshot(state, absl::Hours(2), 30); }
// Every match in a 90-day window.
void BM_SnapshotAllInWindow(benchmark::State& state) { snapshot(state, absl::ZeroDuration(), 90); }
void BM_SnapshotAllInWindowComps(benchmark::State& state) {
  snapshot(state, absl::ZeroDuration(), 90, Boards::Comps);
}
void BM_SnapshotAllInWindowNoBoards(benchmark::State& state) {
  snapshot(state, absl::ZeroDuration(), 90, Boards::None);
}
void BM_SnapshotDailyComps(benchmark::State& state) {
  snapshot(state, absl::Hours(2), 30, Boards::Comps);
}

void refresh(benchmark::State& state, absl::Duration perMatch, int days, int accounts,
             bool withTribes = false) {
  const int count = static_cast<int>(state.range(0));
  const absl::Duration span =
      perMatch > absl::ZeroDuration() ? perMatch * count : absl::Hours(24) * (days - 1);
  const fixture f = makeFixture(count, span, Boards::Comps, accounts);
  const HeroArchive archive{.Heroes = f.heroes, .SkinDbfs = f.skins};
  for (auto _ : state) {
    StatsRefresh r = computeStatsRefresh({.matches = &f.matches,
                                          .account = "Player#1234",
                                          .rangeDays = days,
                                          .pool = &f.pool,
                                          .boardTribes = withTribes ? &f.tribes : nullptr,
                                          .comps = compTable(),
                                          .archive = &archive,
                                          .now = f.now,
                                          .zone = f.zone,
                                          .language = "en"});
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_RefreshDaily(benchmark::State& state) { refresh(state, absl::Hours(2), 30, 1); }
void BM_RefreshDailyTwoAccounts(benchmark::State& state) { refresh(state, absl::Hours(2), 30, 2); }
void BM_RefreshDailyWithTribes(benchmark::State& state) {
  refresh(state, absl::Hours(2), 30, 1, /*withTribes=*/true);
}
void BM_RefreshAllInWindow(benchmark::State& state) { refresh(state, absl::ZeroDuration(), 90, 1); }
void BM_RefreshAllInWindowTwoAccounts(benchmark::State& state) {
  refresh(state, absl::ZeroDuration(), 90, 2);
}

// Baseline: one pass that dates every match in the zone and sums the places.
void BM_BareDatingPass(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const fixture f = makeFixture(count, absl::Hours(24) * 89);
  for (auto _ : state) {
    int64_t sum = 0;
    for (const Match& m : f.matches) {
      sum += absl::ToCivilDay(m.start, f.zone).day() + m.place;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_BareDatingPass)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotDaily)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotDailyComps)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotAllInWindow)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotAllInWindowComps)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotAllInWindowNoBoards)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshDaily)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshDailyTwoAccounts)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshDailyWithTribes)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshAllInWindow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshAllInWindowTwoAccounts)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mirkle

BENCHMARK_MAIN();

// Trimming the real-sized card list (~10 MB), beside two baselines measured in the same run:
// simdjson parsing the same bytes into its DOM and walking every value (the floor for any
// trimming built on it), and a generic DOM parse with nlohmann-json. Before the timings, the
// peak extra memory of each is measured in a forked child (ru_maxrss after minus before).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "data/trim.h"
#include "nlohmann/json.hpp"
#include "simdjson.h"

namespace {

// Loads the card list on the first call and keeps it in a function-local static, so later callers
// share one copy. main reaches it first through reportPeakMemory, before any fork or timing, which
// keeps the file read out of both kinds of figure.
const std::string& bigCardList() {
  static const std::string bytes = [] {
    std::ifstream in(std::string(MIRKLE_SHARED_FIXTURES_DIR) + "/cards/cards.bg-real.big.enUS.json",
                     std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    // A file that cannot be opened also ends up here, since streaming from it leaves the string
    // stream empty.
    if (s.str().empty()) {
      std::fprintf(stderr,
                   "card list not found: it comes from the shared fixtures beside the checkout\n");
      std::exit(1);
    }
    return s.str();
  }();
  return bytes;
}

// Recursive count that forces a visit to each node of the DOM. Non-empty object keys add one each
// on top of the values: {"a":[1,2]} gives 5, from the object, the key, the array and two numbers.
size_t countValues(simdjson::dom::element e) {
  size_t n = 1;
  switch (e.type()) {
    case simdjson::dom::element_type::ARRAY: {
      // value_unsafe skips the error check, which holds only because the switch has just confirmed
      // the type.
      const simdjson::dom::array array = e.get_array().value_unsafe();
      for (simdjson::dom::element child : array) n += countValues(child);
      break;
    }
    case simdjson::dom::element_type::OBJECT: {
      const simdjson::dom::object object = e.get_object().value_unsafe();
      for (simdjson::dom::key_value_pair field : object) {
        n += field.key.size() > 0;
        n += countValues(field.value);
      }
      break;
    }
    default:
      break;
  }
  return n;
}

void trimBoth(const std::string& bytes) {
  auto package = mirkle::trimPackage(bytes);
  auto archive = mirkle::trimHeroArchive(bytes);
  // The counts belong to this particular card list, so another fixture needs new numbers. The ok()
  // test must come first because package-> is valid only on success.
  if (!package.ok() || package->pool.size() != 260 || archive.Heroes.size() != 116) {
    std::fprintf(stderr, "trimming gave an unexpected result\n");
    std::exit(1);
  }
  benchmark::DoNotOptimize(package);
  benchmark::DoNotOptimize(archive);
}

// One trimCards call over the bytes, to set against the two separate calls in trimBoth.
void trimShared(const std::string& bytes) {
  auto cards = mirkle::trimCards(bytes);
  if (!cards.ok()) std::exit(1);
  benchmark::DoNotOptimize(cards);
}

// The card ids of a long match history: every pool minion plain and golden (in both forms a
// board records), and every board minion of the list.
const std::vector<std::string>& recordedBoardIDs() {
  static const std::vector<std::string> ids = [] {
    auto cards = mirkle::trimCards(bigCardList());
    if (!cards.ok()) std::exit(1);
    std::vector<std::string> out;
    for (const mirkle::Minion& m : cards->package.pool) {
      out.push_back(m.ID);
      out.push_back(m.ID + "_G");
      if (m.Golden) out.push_back(m.Golden->ID);
    }
    for (const mirkle::Minion& m : cards->boardMinions) out.push_back(m.ID);
    return out;
  }();
  return ids;
}

void trimSharedWithBoards(const std::string& bytes) {
  auto cards = mirkle::trimCards(bytes, {}, recordedBoardIDs());
  if (!cards.ok()) std::exit(1);
  benchmark::DoNotOptimize(cards);
}

void simdjsonWalk(const std::string& bytes) {
  simdjson::dom::parser parser;  // a fresh parser, as each trimming call has
  simdjson::dom::element root;
  if (parser.parse(bytes.data(), bytes.size()).get(root) != simdjson::SUCCESS) std::exit(1);
  benchmark::DoNotOptimize(countValues(root));
}

// The same walk with simdjson's On Demand API, which the trimming is built on: the floor for a
// trimming that must look at every value. Both APIs index the bytes with the kernel picked for
// the CPU at run time.
simdjson::error_code walkOnDemand(simdjson::ondemand::value v, size_t& n) {
  // Counts values only, not keys, so {"a":[1,2]} adds 4 here where countValues gives 5.
  ++n;
  simdjson::ondemand::json_type type;
  if (auto err = v.type().get(type)) return err;
  switch (type) {
    case simdjson::ondemand::json_type::array:
      for (auto child : v.get_array()) {
        // On Demand reads forward through the bytes, so each child has to be finished before the
        // loop moves to the next.
        simdjson::ondemand::value c;
        if (auto err = child.get(c)) return err;
        if (auto err = walkOnDemand(c, n)) return err;
      }
      return simdjson::SUCCESS;
    case simdjson::ondemand::json_type::object:
      for (auto field : v.get_object()) {
        simdjson::ondemand::field f;
        if (auto err = std::move(field).get(f)) return err;
        if (auto err = walkOnDemand(f.value(), n)) return err;
      }
      return simdjson::SUCCESS;
    case simdjson::ondemand::json_type::number: {
      // Scalars are decoded and then dropped: On Demand parses lazily, and without the get call
      // the cost of converting the value would be missing from the floor.
      double d;
      return v.get_double().get(d);
    }
    case simdjson::ondemand::json_type::string: {
      std::string_view s;
      return v.get_string().get(s);
    }
    case simdjson::ondemand::json_type::boolean: {
      bool b;
      return v.get_bool().get(b);
    }
    case simdjson::ondemand::json_type::null:
      return simdjson::SUCCESS;
  }
  return simdjson::SUCCESS;
}

void onDemandWalk(const std::string& bytes) {
  // On Demand needs spare readable bytes after the end of the JSON, which padded_string provides
  // by copying the input. That copy is part of both the time and the peak memory reported for this
  // walk.
  const simdjson::padded_string padded(bytes.data(), bytes.size());
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  simdjson::ondemand::array cards;
  // The root must be an array. It is opened here and not passed to walkOnDemand, so n leaves the
  // root itself out.
  if (parser.iterate(padded).get(doc) || doc.get_array().get(cards)) std::exit(1);
  size_t n = 0;
  for (auto card : cards) {
    simdjson::ondemand::value v;
    if (card.get(v) || walkOnDemand(v, n)) std::exit(1);
  }
  benchmark::DoNotOptimize(n);
}

void nlohmannParse(const std::string& bytes) {
  nlohmann::json doc = nlohmann::json::parse(bytes);
  benchmark::DoNotOptimize(doc);
}

void BM_TrimPackageAndArchive(benchmark::State& state) {
  const std::string& bytes = bigCardList();
  for (auto _ : state) trimBoth(bytes);
  // Iterations times input size lets the library print bytes per second, which makes the
  // benchmarks comparable on the same input.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_TrimPackageAndArchive)->Unit(benchmark::kMillisecond);

void BM_TrimCardsSharedParse(benchmark::State& state) {
  const std::string& bytes = bigCardList();
  for (auto _ : state) trimShared(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_TrimCardsSharedParse)->Unit(benchmark::kMillisecond);

void BM_TrimCardsWithBoardIDs(benchmark::State& state) {
  const std::string& bytes = bigCardList();
  state.counters["boardIDs"] = static_cast<double>(recordedBoardIDs().size());
  for (auto _ : state) trimSharedWithBoards(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_TrimCardsWithBoardIDs)->Unit(benchmark::kMillisecond);

void BM_BaselineSimdjsonDomWalk(benchmark::State& state) {
  const std::string& bytes = bigCardList();
  for (auto _ : state) simdjsonWalk(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_BaselineSimdjsonDomWalk)->Unit(benchmark::kMillisecond);

void BM_BaselineSimdjsonOnDemandWalk(benchmark::State& state) {
  const std::string& bytes = bigCardList();
  for (auto _ : state) onDemandWalk(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_BaselineSimdjsonOnDemandWalk)->Unit(benchmark::kMillisecond);

void BM_BaselineNlohmannParse(benchmark::State& state) {
  const std::string& bytes = bigCardList();
  for (auto _ : state) nlohmannParse(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_BaselineNlohmannParse)->Unit(benchmark::kMillisecond);

// ru_maxrss is a high-water mark that does not fall when memory is freed; Linux gives it in
// kilobytes.
long maxRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Peak resident memory `work` adds on top of the loaded input, measured in a child process so
// that each figure starts from the same high-water mark.
void reportPeakMemory(const char* name, const std::function<void(const std::string&)>& work) {
  // Fetched before the fork so that the child inherits the loaded list and its size is already in
  // the starting mark.
  const std::string& bytes = bigCardList();
  // Text still buffered at the fork would be copied into the child and printed a second time by
  // its own flush.
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    const long before = maxRssKiB();
    work(bytes);
    // Only growth above the earlier peak shows. For example, 20480 KiB extra prints as 20.0 MB,
    // and over an input of 10,000,000 bytes as 2.10 x.
    const long extra = maxRssKiB() - before;
    std::printf("peak extra memory %-26s %7.1f MB = %.2f x input (%.1f MB)\n", name,
                static_cast<double>(extra) / 1024.0,
                static_cast<double>(extra) * 1024.0 / static_cast<double>(bytes.size()),
                static_cast<double>(bytes.size()) / 1e6);
    std::fflush(stdout);
    // _exit skips the exit handlers and static destructors inherited from the parent. It also
    // skips flushing stdio, hence the explicit fflush before it.
    _exit(0);
  }
  int status = 0;
  // Waiting here runs the children one at a time, so their report lines stay in order and their
  // work does not overlap.
  waitpid(pid, &status, 0);
}

}  // namespace

// Written out in place of BENCHMARK_MAIN because the memory report has to run before the
// benchmarks.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows from argv, so whatever remains is a mistake and stops
  // the run early.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("simdjson kernel: %s\n", simdjson::get_active_implementation()->name().c_str());
  // These run ahead of the timings because heap memory the benchmarks had freed but the process
  // still held could be reused by a child, making its extra peak look smaller.
  reportPeakMemory("trimPackage+trimHeroArchive", trimBoth);
  reportPeakMemory("trimCards (shared parse)", trimShared);
  reportPeakMemory("simdjson DOM + walk", simdjsonWalk);
  reportPeakMemory("simdjson On Demand walk", onDemandWalk);
  reportPeakMemory("nlohmann DOM", nlohmannParse);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

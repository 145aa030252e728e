// Tailing a huge Power.log: readLogIncrement plus the parser over a synthetic log made by
// repeating a real Battlegrounds game, beside the RE2 baseline reading the same file the same
// way. Each run is a child process, so its peak resident memory is its own; a flat peak across
// sizes shows that memory does not grow with the log.
//
//   mirkle_bench_logscan [MiB ...]   (default: 64 1024)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gamelog/log_increment.h"
#include "gamelog/parser.h"
#include "platform/atomic_file.h"
#include "re2_baseline.h"

namespace {

namespace fs = std::filesystem;

struct RunResult {
  double seconds = 0;
  long peakKiB = 0;
  long long count = 0;  // matches, or tag lines for the baseline
};

// Runs `work` in a child; it returns a count, the parent measures time and peak memory.
template <typename Work>
RunResult inChild(Work work) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(1);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    long long n = work();
    if (::write(fds[1], &n, sizeof n) != sizeof n) ::_exit(1);
    ::_exit(0);
  }
  ::close(fds[1]);
  RunResult r;
  if (::read(fds[0], &r.count, sizeof r.count) != sizeof r.count) r.count = -1;
  ::close(fds[0]);
  int status = 0;
  rusage use{};
  ::wait4(pid, &status, 0, &use);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.peakKiB = use.ru_maxrss;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizesMiB;
  for (int i = 1; i < argc; ++i) sizesMiB.push_back(std::atol(argv[i]));
  if (sizesMiB.empty()) sizesMiB = {64, 1024};

  auto game =
      mirkle::readFile(MIRKLE_FIXTURES_DIR "/logs/bg-converted/battlegrounds_aranna/Power.log");
  if (!game.ok() || game->empty()) {
    std::fprintf(stderr, "fixture Power.log not found\n");
    return 1;
  }
  const fs::path path =
      fs::temp_directory_path() / ("mirkle-bench-" + std::to_string(::getpid()) + ".log");

  std::printf("%8s %12s %10s %12s %10s %8s %12s\n", "MiB", "parser MB/s", "peak KiB", "RE2 MB/s",
              "peak KiB", "ratio", "matches");
  for (long mib : sizesMiB) {
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      for (long long written = 0; written < (long long)mib << 20;
           written += (long long)game->size()) {
        out.write(game->data(), std::streamsize(game->size()));
      }
    }
    const double mb = double(fs::file_size(path)) / 1e6;

    RunResult parsed = inChild([&] {
      mirkle::GameLogParser parser = mirkle::newGameLogParser(
          [] { return absl::FromCivil(absl::CivilDay(2025, 8, 20), absl::UTCTimeZone()); });
      mirkle::gamelog::LogPosition offset;
      auto feed = [&](std::string_view line) { parser.feedPower(line); };
      if (!mirkle::gamelog::readLogIncrement(path, offset, feed).ok()) return -1LL;
      return (long long)parser.take().size();
    });
    RunResult baseline = inChild([&] {
      mirkle::gamelog::LogPosition offset;
      long long tags = 0;
      if (!mirkle::gamelog::readLogIncrement(path, offset, [&](std::string_view line) {
             tags += mirkle::bench::re2BaselineLine(line) ? 1 : 0;
           }).ok()) {
        return -1LL;
      }
      return tags;
    });
    std::printf("%8ld %12.1f %10ld %12.1f %10ld %7.2fx %12lld\n", mib, mb / parsed.seconds,
                parsed.peakKiB, mb / baseline.seconds, baseline.peakKiB,
                baseline.seconds / parsed.seconds, parsed.count);
  }
  fs::remove(path);
  return 0;
}

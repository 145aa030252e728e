// mirkle's first frame against a bare SDL2/OpenGL window's, in the three interface languages,
// with a card package installed and with none. Both programs are started alternately, each run
// from a fresh exec, and timed from just before the exec to their first buffer swap (a
// preloaded shim reports it). Prints the medians and their ratio per case, mirkle's very first
// start (nothing cached yet) and its private resident memory once started.
//
//   mirkle_bench_first_frame [--runs N] [--settle-ms MS]
//
// Needs an X display (run it under xvfb-run).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "absl/strings/numbers.h"
#include "anon_resident.h"
#include "platform/atomic_file.h"
#include "support/card_list.h"
#include "support/write_package.h"

extern char** environ;

namespace mirkle {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* language;  // as the settings store it
  const char* locale;    // of the card package
  bool package;
};

struct Run {
  double firstFrameMs = 0;
  double anonMB = 0;  // private anonymous resident memory once settled
};

int64_t monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// The environment of one run: the caller's, with the program's folders under `root` and the
// shim preloaded.
std::vector<std::string> runEnvironment(const fs::path& root) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string kv = *e;
    const std::string key = kv.substr(0, kv.find('='));
    if (key != "LD_PRELOAD" && key != "HOME" && key.rfind("XDG_", 0) != 0) env.push_back(kv);
  }
  env.push_back("LD_PRELOAD=" MIRKLE_BENCH_SHIM);
  env.push_back("MIRKLE_BENCH_SWAP_FD=3");
  env.push_back("HOME=" + (root / "home").string());
  env.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
  env.push_back("XDG_CACHE_HOME=" + (root / "cache").string());
  env.push_back("XDG_DATA_HOME=" + (root / "share").string());
  env.push_back("XDG_RUNTIME_DIR=" + (root / "run").string());
  return env;
}

void stop(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 1000; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Starts `program`, waits for its first swap, lets it settle, and stops it.
std::optional<Run> timeRun(const char* program, const fs::path& root, int settleMs) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  // The programs' logs would bury the table.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env = runEnvironment(root);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program), nullptr};
  pid_t pid = 0;
  const int64_t start = monotonicNs();
  const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    std::fprintf(stderr, "%s: %s\n", program, std::strerror(spawned));
    return std::nullopt;
  }
  pollfd p{.fd = fds[0], .events = POLLIN, .revents = 0};
  int64_t swapped = 0;
  const bool told =
      poll(&p, 1, 60000) == 1 && read(fds[0], &swapped, sizeof swapped) == sizeof swapped;
  close(fds[0]);
  if (!told) {
    std::fprintf(stderr, "%s: no frame\n", program);
    stop(pid);
    return std::nullopt;
  }
  usleep(static_cast<useconds_t>(settleMs) * 1000);
  Run run{.firstFrameMs = static_cast<double>(swapped - start) / 1e6,
          .anonMB = bench::anonResidentMB("/proc/" + std::to_string(pid) + "/status")};
  stop(pid);
  return run;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A user's folders for one case: settings in its language and, if asked, its card package.
bool prepare(const fs::path& root, const Case& c, const std::string& cardList) {
  std::error_code ec;
  fs::remove_all(root, ec);
  for (const char* d : {"home", "config/mirkle", "cache", "share", "run"})
    fs::create_directories(root / d, ec);
  fs::permissions(root / "run", fs::perms::owner_all, ec);
  const std::string settings = std::string(R"({"language":")") + c.language + R"("})";
  if (!writeFileAtomic(root / "config/mirkle/settings.json", settings).ok()) return false;
  if (!c.package) return true;
  const fs::path data = root / "config/mirkle/data";
  fs::create_directories(data, ec);
  absl::Status st = test_support::writePackage(data, c.locale, cardList);
  if (!st.ok()) std::fprintf(stderr, "package: %s\n", std::string(st.message()).c_str());
  return st.ok();
}

int run(int runs, int settleMs) {
  absl::StatusOr<std::string> cards = readFile(
      fs::path(MIRKLE_SHARED_FIXTURES_DIR) / "cards/cards.bg-real.big.enUS.json", size_t{64} << 20);
  if (!cards.ok()) {
    std::fprintf(stderr, "card list: %s\n", std::string(cards.status().message()).c_str());
    return 1;
  }
  const fs::path base =
      fs::temp_directory_path() / ("mirkle_first_frame_" + std::to_string(getpid()));
  const Case cases[] = {{"en", "enUS", false},      {"en", "enUS", true},
                        {"zh-Hans", "zhCN", false}, {"zh-Hans", "zhCN", true},
                        {"ja", "jaJP", false},      {"ja", "jaJP", true}};
  std::printf("%-8s %-8s %12s %12s %7s %12s %14s\n", "language", "package", "bare ms", "mirkle ms",
              "ratio", "first run ms", "anon RSS MB");
  int failures = 0;
  for (const Case& c : cases) {
    const fs::path root = base / (std::string(c.language) + (c.package ? "-package" : "-none"));
    if (!prepare(root, c, *cards)) return 1;
    // The very first start makes what later starts find ready.
    std::optional<Run> first = timeRun(MIRKLE_BENCH_MIRKLE, root, settleMs);
    std::vector<double> bare;
    std::vector<double> mirkle;
    std::vector<double> anon;
    for (int i = 0; i < runs; ++i) {
      if (std::optional<Run> b = timeRun(MIRKLE_BENCH_BARE, root, 200))
        bare.push_back(b->firstFrameMs);
      if (std::optional<Run> m = timeRun(MIRKLE_BENCH_MIRKLE, root, settleMs)) {
        mirkle.push_back(m->firstFrameMs);
        anon.push_back(m->anonMB);
      }
    }
    failures += runs - static_cast<int>(mirkle.size()) + (first ? 0 : 1);
    const double b = median(bare);
    const double m = median(mirkle);
    std::printf("%-8s %-8s %12.0f %12.0f %7.2f %12.0f %14.1f\n", c.language,
                c.package ? "yes" : "none", b, m, b > 0 ? m / b : 0,
                first ? first->firstFrameMs : 0, median(anon));
    std::fflush(stdout);
  }
  std::error_code ec;
  fs::remove_all(base, ec);
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace mirkle

int main(int argc, char** argv) {
  int runs = 10;
  int settleMs = 2000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    int* target = flag == "--runs" ? &runs : flag == "--settle-ms" ? &settleMs : nullptr;
    if (target == nullptr || !absl::SimpleAtoi(argv[i + 1], target) || *target < 1) {
      std::fprintf(stderr, "usage: %s [--runs N] [--settle-ms MS]\n", argv[0]);
      return 2;
    }
  }
  return mirkle::run(runs, settleMs);
}

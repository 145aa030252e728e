#include "platform/run_program.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace mirkle::platform {
namespace {

namespace fs = std::filesystem;

class RunProgramTest : public ::testing::Test {
 protected:
  // A shell script `name` in the test's folder that runs `body` there.
  fs::path script(const std::string& name, const std::string& body) {
    const fs::path p = dir_.path() / name;
    std::ofstream(p) << "#!/bin/sh\ncd \"$(dirname \"$0\")\"\n" << body;
    ::chmod(p.c_str(), 0755);
    return p;
  }
  // The pid a script wrote to `name`; 0 when it wrote none.
  pid_t pidIn(const std::string& name) const {
    pid_t pid = 0;
    std::ifstream(dir_.path() / name) >> pid;
    return pid;
  }
  // Never kill(0, …): that would be the whole process group.
  static bool alive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

  test_support::TempDir dir_{"run_program"};
};

using Clock = std::chrono::steady_clock;

// xdg-open's case: the browser it starts inherits the output pipes and runs on.
TEST_F(RunProgramTest, ReturnsWhenTheProgramEndsThoughItsChildHoldsTheOutput) {
  const fs::path p = script("opener",
                            "echo before\necho trouble >&2\nsleep 30 &\necho $! > "
                            "child\nexit 3\n");
  const auto start = Clock::now();
  auto r = runProgram(p, {}, {.timeLimit = absl::Seconds(60)});
  const auto took = Clock::now() - start;
  const pid_t child = pidIn("child");
  ASSERT_TRUE(r.ok()) << r.status();
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_EQ(r->exitCode, 3);
  EXPECT_EQ(r->out, "before\n");
  EXPECT_EQ(r->err, "trouble\n");
  ASSERT_TRUE(alive(child));
  ::kill(child, SIGKILL);
}

// More than a pipe holds is read while the program runs, so it never blocks on a full pipe.
TEST_F(RunProgramTest, CollectsOutputLargerThanAPipe) {
  const fs::path p = script("chatty", "head -c 300000 /dev/zero | tr '\\0' a\n");
  auto r = runProgram(p, {}, {.timeLimit = absl::Seconds(60)});
  ASSERT_TRUE(r.ok()) << r.status();
  EXPECT_EQ(r->out, std::string(300000, 'a'));
}

TEST_F(RunProgramTest, OverTheLimitOrStoppedIsKilledAndReaped) {
  const fs::path p = script("sleeper", "echo $$ > self\nexec sleep 30\n");
  struct Case {
    const char* name;
    absl::Duration limit;
    int stopAfterMs;  // -1: never; 0: before the start
    absl::StatusCode want;
  };
  const Case cases[] = {
      {"over the limit", absl::Milliseconds(300), -1, absl::StatusCode::kDeadlineExceeded},
      {"stopped while running", absl::Seconds(60), 300, absl::StatusCode::kCancelled},
      {"stopped before the start", absl::Seconds(60), 0, absl::StatusCode::kCancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_.path() / "self");
    std::stop_source stop;
    if (c.stopAfterMs == 0) stop.request_stop();
    std::jthread stopper([&] {
      if (c.stopAfterMs <= 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(c.stopAfterMs));
      stop.request_stop();
    });
    const auto start = Clock::now();
    auto r = runProgram(p, {}, {.timeLimit = c.limit, .stop = stop.get_token()});
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(r.status().code(), c.want) << r.status();
    // Reaped as well as killed: the pid is gone, not a zombie.
    if (const pid_t self = pidIn("self"); self > 0) {
      EXPECT_FALSE(alive(self));
    }
  }
}

}  // namespace
}  // namespace mirkle::platform

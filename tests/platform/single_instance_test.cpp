#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <barrier>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace mirkle::platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Counts the requests to show the window that reached the instance.
class Activations {
 public:
  std::function<void()> callback() {
    return [this] {
      std::lock_guard lock(mu_);
      ++count_;
      cv_.notify_all();
    };
  }
  // Waits a few seconds at most for `n` requests; the count then.
  int waitFor(int n) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, std::chrono::seconds(5), [&] { return count_ >= n; });
    return count_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int count_ = 0;
};

int modeOf(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Two starts a moment apart: the lock, not who binds the socket first, picks the instance.
TEST(SingleInstanceTest, RacingStartsMakeExactlyOneInstanceThatTheOtherActivates) {
  test_support::TempDir dir("instance_race");
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    Activations activations;
    std::barrier together(2);
    absl::StatusOr<std::unique_ptr<SingleInstance>> results[2] = {absl::UnknownError(""),
                                                                  absl::UnknownError("")};
    {
      std::jthread starts[2];
      for (int i = 0; i < 2; ++i) {
        starts[i] = std::jthread([&, i] {
          together.arrive_and_wait();
          results[i] = SingleInstance::acquire(dir.path(), activations.callback());
        });
      }
    }
    const int winner = results[0].ok() ? 0 : 1;
    ASSERT_TRUE(results[winner].ok()) << results[winner].status();
    EXPECT_EQ(results[1 - winner].status().code(), absl::StatusCode::kAlreadyExists)
        << results[1 - winner].status();
    EXPECT_EQ(activations.waitFor(1), 1);
  }
}

TEST(SingleInstanceTest, LockAndSocketArePrivateAndGoWithTheInstance) {
  test_support::TempDir dir("instance_files");
  {
    auto inst = SingleInstance::acquire(dir.path(), [] {});
    ASSERT_TRUE(inst.ok()) << inst.status();
    EXPECT_EQ(modeOf(dir.path() / "mirkle.lock"), 0600);
    EXPECT_EQ(modeOf(dir.path() / "mirkle.sock"), 0600);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "mirkle.sock"));
  EXPECT_TRUE(SingleInstance::acquire(dir.path(), [] {}).ok());
}

// An instance that does not answer (hung, or its socket lost) still keeps a second start from
// running; that start leaves the socket file alone and gives up within its few seconds.
TEST(SingleInstanceTest, SilentInstanceStillKeepsASecondStartOut) {
  test_support::TempDir dir("instance_silent");
  const fs::path sock = dir.path() / "mirkle.sock";
  {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);  // a socket file nobody listens on
  }
  const fs::path lock = dir.path() / "mirkle.lock";
  int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const auto start = Clock::now();
  auto second = SingleInstance::acquire(dir.path(), [] {});
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(second.status().code(), absl::StatusCode::kAlreadyExists) << second.status();
  EXPECT_TRUE(fs::is_socket(sock));
  ::close(held);
}

// A folder whose socket path does not fit a socket address: the lock alone decides.
TEST(SingleInstanceTest, PathTooLongForASocketKeepsTheLock) {
  test_support::TempDir root("instance_long");
  const fs::path dir = root.path() / std::string(120, 'd');
  fs::create_directories(dir);
  auto first = SingleInstance::acquire(dir, [] {});
  ASSERT_TRUE(first.ok()) << first.status();
  EXPECT_FALSE(fs::exists(dir / "mirkle.sock"));
  EXPECT_EQ(SingleInstance::acquire(dir, [] {}).status().code(), absl::StatusCode::kAlreadyExists);
}

}  // namespace
}  // namespace mirkle::platform

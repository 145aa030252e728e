#include "platform/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "platform/errno_status.h"

extern char** environ;

namespace mirkle::platform {
namespace {

// Enough of stderr to say why a program failed; GTK can print pages of warnings.
constexpr size_t kMaxErrBytes = 4096;
// Without a pidfd, how often the wait looks whether the program has ended.
constexpr int64_t kExitCheckMs = 50;

class Fd {
 public:
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Close-on-exec from the start, so children started by other threads never inherit them. Only
// the read end is non-blocking: the child writes as usual.
absl::Status makePipe(Fd& readEnd, Fd& writeEnd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errnoError(errno, "pipe");
  readEnd.reset(fds[0]);
  writeEnd.reset(fds[1]);
  if (::fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0) return errnoError(errno, "pipe");
  return absl::OkStatus();
}

// One read's worth into `sink`; false once the pipe is closed or broken.
bool readOnce(int fd, std::string& sink) {
  char buf[4096];
  ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) {
    sink.append(buf, static_cast<size_t>(n));
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// What the pipe holds at this moment, without waiting for more to come.
void readAvailable(int fd, std::string& sink) {
  int avail = 0;
  if (::ioctl(fd, FIONREAD, &avail) != 0) return;
  char buf[4096];
  for (auto want = static_cast<size_t>(avail); want > 0;) {
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, want));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sink.append(buf, static_cast<size_t>(n));
    want -= static_cast<size_t>(n);
  }
}

// Keeps the last kMaxErrBytes of stderr once it has grown past `over`.
void keepErrTail(std::string& err, size_t over) {
  if (err.size() > over) err.erase(0, err.size() - kMaxErrBytes);
}

// A program that must not run on: killed and collected, so that no zombie stays behind.
void killAndReap(pid_t pid) {
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Starts the program with stdout and stderr on `out` and `err`, stdin from /dev/null.
absl::StatusOr<pid_t> spawn(const std::filesystem::path& executable,
                            const std::vector<std::string>& args, int out, int err) {
  std::vector<std::string> argStore;
  argStore.reserve(args.size() + 1);
  argStore.push_back(executable.filename().string());
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
  // The child starts with default signal handling whatever this process ignores.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const std::string exe = executable.string();
  int rc = ::posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return errnoError(rc, absl::StrCat("start ", exe));
  return pid;
}

bool isExecutableFile(const std::filesystem::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::filesystem::path> findProgram(std::string_view name,
                                                 const std::string& searchPath) {
  for (absl::string_view dir : absl::StrSplit(searchPath, ':', absl::SkipEmpty())) {
    std::filesystem::path candidate = std::filesystem::path(std::string(dir)) / name;
    if (candidate.is_absolute() && isExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

std::string processSearchPath() {
  const char* path = std::getenv("PATH");
  return path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
}

absl::StatusOr<ProgramResult> runProgram(const std::filesystem::path& executable,
                                         const std::vector<std::string>& args,
                                         const RunLimits& limits) {
  Fd outRead, outWrite, errRead, errWrite;
  if (absl::Status st = makePipe(outRead, outWrite); !st.ok()) return st;
  if (absl::Status st = makePipe(errRead, errWrite); !st.ok()) return st;
  Fd wake;
  wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (wake.get() < 0) return errnoError(errno, "eventfd");

  const std::string exe = executable.string();
  absl::StatusOr<pid_t> started = spawn(executable, args, outWrite.get(), errWrite.get());
  if (!started.ok()) return started.status();
  const pid_t pid = *started;
  outWrite.reset();
  errWrite.reset();
  // Polled for the program's own end; kernels before 5.3 have no pidfd, and there the wait
  // wakes now and then to ask.
  Fd exited;
  exited.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  std::stop_callback onStop(limits.stop, [fd = wake.get()] {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
  });
  const absl::Time deadline = absl::Now() + limits.timeLimit;

  ProgramResult result;
  std::array<pollfd, 4> fds{{{outRead.get(), POLLIN, 0},
                             {errRead.get(), POLLIN, 0},
                             {exited.get(), POLLIN, 0},
                             {wake.get(), POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&result.out, &result.err};
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return errnoError(errno, absl::StrCat("wait for ", exe));
    if (limits.stop.stop_requested()) {
      killAndReap(pid);
      return absl::CancelledError(absl::StrCat(exe, " was stopped"));
    }
    const absl::Duration left = deadline - absl::Now();
    if (left <= absl::ZeroDuration()) {
      killAndReap(pid);
      return absl::DeadlineExceededError(
          absl::StrCat(exe, " did not end within ", absl::FormatDuration(limits.timeLimit)));
    }
    int64_t waitMs = absl::ToInt64Milliseconds(absl::Ceil(left, absl::Milliseconds(1)));
    if (exited.get() < 0) waitMs = std::min(waitMs, kExitCheckMs);
    waitMs = std::min<int64_t>(waitMs, std::numeric_limits<int>::max());
    if (::poll(fds.data(), fds.size(), static_cast<int>(waitMs)) < 0 && errno != EINTR) {
      const int err = errno;
      killAndReap(pid);
      return errnoError(err, absl::StrCat("wait for ", exe));
    }
    for (size_t i = 0; i < sinks.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      if (!readOnce(fds[i].fd, *sinks[i])) fds[i].fd = -1;  // poll skips negative descriptors
    }
    keepErrTail(result.err, 2 * kMaxErrBytes);
  }
  // The program has ended; a program it started may keep the pipes open for as long as it
  // runs, so only what is there already is read.
  readAvailable(outRead.get(), result.out);
  readAvailable(errRead.get(), result.err);
  keepErrTail(result.err, kMaxErrBytes);

  if (WIFSIGNALED(status)) {
    return absl::InternalError(absl::StrCat(exe, " was killed by signal ", WTERMSIG(status)));
  }
  result.exitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace mirkle::platform

#include "platform/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "platform/errno_status.h"

extern char** environ;

namespace mirkle::platform {
namespace {

// Enough of stderr to say why a program failed; GTK can print pages of warnings.
constexpr size_t kMaxErrBytes = 4096;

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

// Close-on-exec from the start, so children started by other threads never inherit them.
absl::Status makePipe(Fd& readEnd, Fd& writeEnd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errnoError(errno, "pipe");
  readEnd.reset(fds[0]);
  writeEnd.reset(fds[1]);
  return absl::OkStatus();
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
                                         const std::vector<std::string>& args) {
  Fd outRead, outWrite, errRead, errWrite;
  if (absl::Status st = makePipe(outRead, outWrite); !st.ok()) return st;
  if (absl::Status st = makePipe(errRead, errWrite); !st.ok()) return st;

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
  posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);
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
  outWrite.reset();
  errWrite.reset();

  ProgramResult result;
  std::array<pollfd, 2> fds{{{outRead.get(), POLLIN, 0}, {errRead.get(), POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&result.out, &result.err};
  int open = 2;
  char buf[4096];
  while (open > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;  // the child is still reaped below
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;  // poll skips negative descriptors
        --open;
        continue;
      }
      sinks[i]->append(buf, static_cast<size_t>(n));
      if (sinks[i] == &result.err && result.err.size() > 2 * kMaxErrBytes) {
        result.err.erase(0, result.err.size() - kMaxErrBytes);
      }
    }
  }
  if (result.err.size() > kMaxErrBytes) result.err.erase(0, result.err.size() - kMaxErrBytes);
  // Closed before waiting: should reading have stopped early, a writing child then ends
  // rather than blocking on a full pipe.
  outRead.reset();
  errRead.reset();

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errnoError(errno, absl::StrCat("wait for ", exe));
  }
  if (WIFSIGNALED(status)) {
    return absl::InternalError(absl::StrCat(exe, " was killed by signal ", WTERMSIG(status)));
  }
  result.exitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace mirkle::platform

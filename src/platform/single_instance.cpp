#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "platform/errno_status.h"
#include "platform/log.h"

namespace mirkle::platform {
namespace {

constexpr char kActivate[] = "activate\n";
// How long a later start keeps trying to reach an instance that has the lock but may not
// listen yet.
constexpr absl::Duration kActivateWait = absl::Seconds(2);
constexpr absl::Duration kActivateRetry = absl::Milliseconds(20);

bool fillAddress(const std::filesystem::path& p, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  const std::string& s = p.native();
  if (s.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, s.c_str(), s.size() + 1);
  return true;
}

// One try at asking the instance to show itself; true when it took the request.
bool sendActivate(const sockaddr_un& addr) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
            ::write(fd, kActivate, sizeof kActivate - 1) == sizeof kActivate - 1;
  ::close(fd);
  return ok;
}

// The instance may have just taken the lock and not listen yet (or a crashed run's socket file
// may still be there): a refused or missing socket is tried again for a while.
bool activateRunning(const sockaddr_un& addr) {
  const absl::Time until = absl::Now() + kActivateWait;
  while (!sendActivate(addr)) {
    if (absl::Now() >= until) return false;
    absl::SleepFor(kActivateRetry);
  }
  return true;
}

}  // namespace

absl::StatusOr<std::unique_ptr<SingleInstance>> SingleInstance::acquire(
    const std::filesystem::path& dir, std::function<void()> onActivate) {
  const std::filesystem::path lockPath = dir / "mirkle.lock";
  std::unique_ptr<SingleInstance> self(new SingleInstance());
  self->lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (self->lockFd_ < 0) return errnoError(errno, absl::StrCat("open ", lockPath.string()));
  // flock, not fcntl locks: it conflicts between open files of one process as well, and is
  // dropped only when the process (and every copy of the descriptor) is gone.
  int rc;
  while ((rc = ::flock(self->lockFd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  const std::filesystem::path socketPath = dir / "mirkle.sock";
  if (rc != 0) {
    if (errno != EWOULDBLOCK) return errnoError(errno, absl::StrCat("lock ", lockPath.string()));
    sockaddr_un addr;
    if (fillAddress(socketPath, &addr) && activateRunning(addr)) {
      return absl::AlreadyExistsError("mirkle is already running");
    }
    return absl::AlreadyExistsError("mirkle is already running and did not answer");
  }

  self->onActivate_ = std::move(onActivate);
  // Still the instance without the socket: a later start finds the lock taken, only the window
  // is not raised.
  if (absl::Status st = self->startListening(socketPath); !st.ok()) {
    logf("single instance: {}", st);
  }
  return self;
}

absl::Status SingleInstance::startListening(const std::filesystem::path& socketPath) {
  sockaddr_un addr;
  if (!fillAddress(socketPath, &addr)) {
    return absl::InvalidArgumentError(absl::StrCat("socket path too long: ", socketPath.string()));
  }
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return errnoError(errno, "socket");
  // The lock holder alone touches the socket file; one still there is a crashed run's.
  ::unlink(socketPath.c_str());
  path_ = socketPath;
  if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(listenFd_, 4) != 0) {
    return errnoError(errno, absl::StrCat("listen on ", socketPath.string()));
  }
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
  if (wakeFd_ < 0) return errnoError(errno, "eventfd");
  thread_ = std::jthread([this](const std::stop_token& stop) { listen(stop); });
  return absl::OkStatus();
}

SingleInstance::~SingleInstance() {
  if (thread_.joinable()) {
    thread_.request_stop();
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
  // The socket file goes while the lock is still held, so it is never a successor's.
  if (listenFd_ >= 0) {
    ::unlink(path_.c_str());
    ::close(listenFd_);
  }
  if (wakeFd_ >= 0) ::close(wakeFd_);
  if (lockFd_ >= 0) ::close(lockFd_);
}

void SingleInstance::listen(const std::stop_token& stop) {
  while (!stop.stop_requested()) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      logf("single instance: poll: {}", std::strerror(errno));
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ucred cred{};
    socklen_t len = sizeof cred;
    bool sameUser =
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
    char buf[16] = {};
    pollfd one = {fd, POLLIN, 0};
    ssize_t n = ::poll(&one, 1, 1000) > 0 ? ::read(fd, buf, sizeof buf - 1) : -1;
    ::close(fd);
    if (sameUser && n == static_cast<ssize_t>(sizeof kActivate - 1) &&
        std::memcmp(buf, kActivate, sizeof kActivate - 1) == 0) {
      onActivate_();
    }
  }
}

}  // namespace mirkle::platform

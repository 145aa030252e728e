#include "platform/single_instance.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "absl/strings/str_cat.h"
#include "platform/errno_status.h"
#include "platform/log.h"

namespace mirkle::platform {
namespace {

constexpr char kActivate[] = "activate\n";

bool fillAddress(const std::filesystem::path& p, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  const std::string& s = p.native();
  if (s.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, s.c_str(), s.size() + 1);
  return true;
}

// Asks a running instance to show itself; true when one answered.
bool activateRunning(const sockaddr_un& addr) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
            ::write(fd, kActivate, sizeof kActivate - 1) == sizeof kActivate - 1;
  ::close(fd);
  return ok;
}

}  // namespace

absl::StatusOr<std::unique_ptr<SingleInstance>> SingleInstance::acquire(
    const std::filesystem::path& socketPath, std::function<void()> onActivate) {
  sockaddr_un addr;
  if (!fillAddress(socketPath, &addr)) {
    return absl::InvalidArgumentError(absl::StrCat("socket path too long: ", socketPath.string()));
  }
  if (activateRunning(addr)) return absl::AlreadyExistsError("mirkle is already running");

  std::unique_ptr<SingleInstance> self(new SingleInstance());
  self->path_ = socketPath;
  self->onActivate_ = std::move(onActivate);
  self->listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (self->listenFd_ < 0) return errnoError(errno, "socket");
  // Nobody answered, so a socket file left there is stale (a crashed run).
  ::unlink(socketPath.c_str());
  if (::bind(self->listenFd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(self->listenFd_, 4) != 0) {
    return errnoError(errno, absl::StrCat("listen on ", socketPath.string()));
  }
  ::chmod(socketPath.c_str(), 0600);
  self->wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
  if (self->wakeFd_ < 0) return errnoError(errno, "eventfd");
  SingleInstance* raw = self.get();
  self->thread_ = std::jthread([raw](const std::stop_token& stop) { raw->listen(stop); });
  return self;
}

SingleInstance::~SingleInstance() {
  if (thread_.joinable()) {
    thread_.request_stop();
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(path_.c_str());
  }
  if (wakeFd_ >= 0) ::close(wakeFd_);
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

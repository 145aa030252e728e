#include "platform/file_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <utility>

namespace mirkle {

FileWatch::FileWatch(std::function<void()> onChange) : onChange_(std::move(onChange)) {
  inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (inotify_ < 0 || wake_ < 0) {
    if (inotify_ >= 0) ::close(inotify_);
    if (wake_ >= 0) ::close(wake_);
    inotify_ = wake_ = -1;
    return;
  }
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

FileWatch::~FileWatch() {
  if (inotify_ < 0) return;
  thread_.request_stop();
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
  thread_.join();
  ::close(inotify_);
  ::close(wake_);
}

bool FileWatch::watch(const std::filesystem::path& path) {
  if (inotify_ < 0) return false;
  std::lock_guard l(mu_);
  if (path == watched_ && (watch_ >= 0 || path.empty())) return true;
  if (watch_ >= 0) ::inotify_rm_watch(inotify_, watch_);
  watch_ = -1;
  watched_.clear();
  if (path.empty()) return true;
  watch_ = ::inotify_add_watch(inotify_, path.c_str(),
                               IN_MODIFY | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF);
  if (watch_ < 0) return false;
  watched_ = path;
  return true;
}

void FileWatch::run(std::stop_token stop) {
  alignas(inotify_event) std::array<char, 4096> buffer;
  while (!stop.stop_requested()) {
    std::array<pollfd, 2> fds{{{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;  // EINTR
    if (fds[1].revents != 0) continue;                     // the stop is checked above
    bool changed = false;
    while (::read(inotify_, buffer.data(), buffer.size()) > 0) changed = true;
    if (changed && onChange_) onChange_();
  }
}

}  // namespace mirkle

#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "absl/status/statusor.h"

namespace mirkle::platform {

// One mirkle per user. A lock on "mirkle.lock" in a private folder, held for the life of the
// process, decides which process is the instance; only that one listens on "mirkle.sock"
// beside it. A later start connects there, asks the instance to show its window, and exits.
// Only connections from the same user are heard.
class SingleInstance {
 public:
  // Becomes the instance when the lock in `dir` is free. Otherwise asks the instance to show
  // itself, waiting a moment for it to listen, and returns AlreadyExists whether or not it
  // answered. An instance whose socket cannot be set up (a path too long for a socket address)
  // still holds the lock. `onActivate` runs on the listener thread.
  static absl::StatusOr<std::unique_ptr<SingleInstance>> acquire(const std::filesystem::path& dir,
                                                                 std::function<void()> onActivate);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  SingleInstance() = default;
  absl::Status startListening(const std::filesystem::path& socketPath);
  void listen(const std::stop_token& stop);

  int lockFd_ = -1;
  std::filesystem::path path_;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  std::function<void()> onActivate_;
  std::jthread thread_;
};

}  // namespace mirkle::platform

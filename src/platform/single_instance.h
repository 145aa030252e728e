#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "absl/status/statusor.h"

namespace mirkle::platform {

// One mirkle per user. The first instance listens on a Unix socket in the user's runtime
// directory; a later start connects, asks the running instance to show its window, and
// exits. Only connections from the same user are accepted.
class SingleInstance {
 public:
  // Becomes the running instance, or, when one answers on `socketPath`, activates it and
  // returns AlreadyExists. `onActivate` runs on the listener thread.
  static absl::StatusOr<std::unique_ptr<SingleInstance>> acquire(
      const std::filesystem::path& socketPath, std::function<void()> onActivate);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  SingleInstance() = default;
  void listen(const std::stop_token& stop);

  std::filesystem::path path_;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  std::function<void()> onActivate_;
  std::jthread thread_;
};

}  // namespace mirkle::platform

#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <stop_token>
#include <thread>

#include "absl/time/time.h"

namespace mirkle {

// Short background tasks started from the UI thread (a package check, a delayed update
// check). Finished tasks are reaped when the next one starts; the rest are asked to stop and
// joined when the owner goes away, so no task outlives the services it uses.
class BackgroundTasks {
 public:
  BackgroundTasks() = default;
  ~BackgroundTasks();
  BackgroundTasks(const BackgroundTasks&) = delete;
  BackgroundTasks& operator=(const BackgroundTasks&) = delete;

  void start(std::function<void(std::stop_token)> task);

  // Sleeps for `d` or until a stop is requested; returns false when stopped.
  static bool sleepFor(const std::stop_token& stop, absl::Duration d);

 private:
  struct Task {
    std::atomic<bool> done = false;
    std::jthread thread;
  };
  std::list<std::unique_ptr<Task>> tasks_;
};

}  // namespace mirkle

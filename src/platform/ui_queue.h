#pragma once

#include <functional>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"

namespace mirkle {

// The one hand-off from background threads to the UI thread: `post` queues a function and
// wakes the loop; the loop calls `drain` at the start of each frame, which runs the queued
// functions in posting order.
class UiQueue {
 public:
  // `wake` is called after every post, from the posting thread (the loop pushes an event).
  explicit UiQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

  void post(std::function<void()> fn);

  // Runs everything posted so far; returns how many functions ran. UI thread only.
  int drain();

 private:
  std::function<void()> wake_;
  absl::Mutex mu_;
  std::vector<std::function<void()>> pending_ ABSL_GUARDED_BY(mu_);
};

}  // namespace mirkle

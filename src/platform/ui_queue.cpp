#include "platform/ui_queue.h"

namespace mirkle {

void UiQueue::post(std::function<void()> fn) {
  {
    absl::MutexLock lock(&mu_);
    pending_.push_back(std::move(fn));
  }
  if (wake_) wake_();
}

int UiQueue::drain() {
  std::vector<std::function<void()>> batch;
  {
    absl::MutexLock lock(&mu_);
    batch.swap(pending_);
  }
  // Run outside the lock: a posted function may post again (it runs in the next drain).
  for (auto& fn : batch) fn();
  return static_cast<int>(batch.size());
}

}  // namespace mirkle

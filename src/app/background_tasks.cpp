/*
 * Gives each task its own jthread and a done flag for reaping.
 */
#include "app/background_tasks.h"

#include <condition_variable>
#include <mutex>

namespace mirkle {

BackgroundTasks::~BackgroundTasks() {
  // Every task is told to stop before the first join, so they wind down together.
  for (auto& t : tasks_) t->thread.request_stop();
  tasks_.clear();  // joins
}

void BackgroundTasks::start(std::function<void(std::stop_token)> task) {
  tasks_.remove_if([](const std::unique_ptr<Task>& t) { return t->done.load(); });
  auto t = std::make_unique<Task>();
  // Moving the unique_ptr leaves the Task in place, so raw stays valid.
  Task* raw = t.get();
  t->thread = std::jthread([raw, fn = std::move(task)](std::stop_token stop) {
    fn(stop);
    raw->done = true;
  });
  tasks_.push_back(std::move(t));
}

bool BackgroundTasks::sleepFor(const std::stop_token& stop, absl::Duration d) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  // With a predicate that stays false, only the timeout or a stop ends the wait.
  cv.wait_for(lock, stop, absl::ToChronoMilliseconds(d), [] { return false; });
  return !stop.stop_requested();
}

}  // namespace mirkle

/*
 * Checks that UiQueue holds posted functions until drain runs them on the calling thread, in
 * order, and returns how many ran. The callback given to the constructor is called for each post,
 * and may be null.
 */
#include "platform/ui_queue.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace mirkle {
namespace {

TEST(UiQueueTest, RunsInPostingOrderAndWakesPerPost) {
  std::atomic<int> wakes = 0;
  UiQueue q([&] { ++wakes; });
  std::vector<int> order;
  for (int i = 0; i < 5; ++i) q.post([&order, i] { order.push_back(i); });
  EXPECT_EQ(wakes, 5);
  EXPECT_TRUE(order.empty()) << "nothing runs before the loop drains";
  EXPECT_EQ(q.drain(), 5);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(q.drain(), 0);
}

TEST(UiQueueTest, FunctionPostedWhileDrainingRunsInTheNextDrain) {
  UiQueue q(nullptr);
  int runs = 0;
  q.post([&] {
    ++runs;
    q.post([&] { ++runs; });
  });
  // Counts only the outer function, so one that keeps posting itself cannot trap drain in a loop.
  EXPECT_EQ(q.drain(), 1);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(q.drain(), 1);
  EXPECT_EQ(runs, 2);
}

TEST(UiQueueTest, KeepsEachThreadsOrderUnderConcurrentPosts) {
  UiQueue q(nullptr);
  std::vector<std::pair<int, int>> seen;
  {
    // The threads join at the end of this block, so the drain below sees all 4 × 200 posts.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&q, &seen, t] {
        for (int i = 0; i < 200; ++i) q.post([&seen, t, i] { seen.emplace_back(t, i); });
      });
    }
  }
  q.drain();
  ASSERT_EQ(seen.size(), 800u);
  // Starts at -1 so that each thread's first value must be 0.
  std::vector<int> last(4, -1);
  for (auto [t, i] : seen) {
    EXPECT_EQ(i, last[t] + 1);
    last[t] = i;
  }
}

}  // namespace
}  // namespace mirkle

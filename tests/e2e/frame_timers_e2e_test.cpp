// The loop's own redraws on a real, idle window: every requested time is kept, so a near retry
// asked for after a far deadline does not make the window miss the far one.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "absl/time/clock.h"
#include "platform/desktop.h"
#include "window_test.h"

namespace mirkle {
namespace {

class FrameTimersE2ETest : public test_support::WindowTest {
 protected:
  // A bare desktop: the window and its loop, drawing what the test gives it.
  std::unique_ptr<platform::Desktop> bareDesktop() {
    platform::DesktopOptions options;
    options.window.title = "timers";
    options.window.stateFile = root_ / "windowState.json";
    auto d = platform::Desktop::create(options);
    EXPECT_TRUE(d.ok()) << d.status();
    return d.ok() ? std::move(*d) : nullptr;
  }
};

TEST_F(FrameTimersE2ETest, AnIdleWindowDrawsAtEveryRequestedTime) {
  std::unique_ptr<platform::Desktop> window = bareDesktop();
  ASSERT_NE(window, nullptr);
  platform::Desktop& d = *window;
  std::vector<absl::Time> frames;
  d.rootView = [&] { frames.push_back(absl::Now()); };
  // The window's first frames and events, until it is idle.
  int quiet = 0;
  while (quiet < 10) quiet = d.turn(absl::Milliseconds(50)) ? 0 : quiet + 1;

  frames.clear();
  const absl::Time start = absl::Now();
  d.requestFrameAfter(absl::Milliseconds(1500));  // a midnight
  d.requestFrameAfter(absl::Milliseconds(500));   // an art retry, asked for later
  d.requestFrameAfter(absl::Milliseconds(1000));  // a poll
  while (absl::Now() - start < absl::Milliseconds(2500)) d.turn(absl::Milliseconds(100));

  ASSERT_EQ(frames.size(), 3u) << "a requested redraw was lost or one was drawn unasked";
  const absl::Duration due[] = {absl::Milliseconds(500), absl::Milliseconds(1000),
                                absl::Milliseconds(1500)};
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_GE(frames[i] - start, due[i]) << "frame " << i << " came early";
    EXPECT_LT(frames[i] - start, due[i] + absl::Milliseconds(400)) << "frame " << i << " was late";
  }
}

// A poll asks for a frame within its interval on every frame it draws; frames drawn for other
// reasons (progress posted by a download) must not start polls of their own that live on.
TEST_F(FrameTimersE2ETest, PollsAskedOnEveryFrameDoNotAddUp) {
  std::unique_ptr<platform::Desktop> window = bareDesktop();
  ASSERT_NE(window, nullptr);
  platform::Desktop& d = *window;
  constexpr absl::Duration kPoll = absl::Milliseconds(300);
  int frames = 0;
  d.rootView = [&] {
    ++frames;
    d.requestFrameWithin(kPoll);
  };
  // Progress arrives every 40 ms for a second, each post drawing a frame.
  absl::Time start = absl::Now();
  absl::Time nextPost = start;
  while (absl::Now() - start < absl::Seconds(1)) {
    if (absl::Now() >= nextPost) {
      d.post([] {});
      nextPost += absl::Milliseconds(40);
    }
    d.turn(absl::Milliseconds(10));
  }
  // Then only the poll: about one frame per interval.
  frames = 0;
  start = absl::Now();
  while (absl::Now() - start < absl::Milliseconds(1500)) d.turn(absl::Milliseconds(20));
  EXPECT_GE(frames, 4);
  EXPECT_LE(frames, 7) << "polls piled up";
}

}  // namespace
}  // namespace mirkle

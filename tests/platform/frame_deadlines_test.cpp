#include "platform/frame_deadlines.h"

#include <gtest/gtest.h>

namespace mirkle::platform {
namespace {

const absl::Time t0 = absl::FromUnixSeconds(1'800'000'000);

// A near retry asked for after a far midnight must not make the loop forget midnight.
TEST(FrameDeadlinesTest, EveryDeadlineFiresAtItsTime) {
  FrameDeadlines d;
  EXPECT_FALSE(d.next().has_value());
  d.add(t0 + absl::Hours(3));     // midnight
  d.add(t0 + absl::Seconds(5));   // an art retry
  d.add(t0 + absl::Seconds(10));  // a poll
  EXPECT_EQ(d.next(), t0 + absl::Seconds(5));

  EXPECT_FALSE(d.takeDue(t0 + absl::Seconds(4)));
  EXPECT_TRUE(d.takeDue(t0 + absl::Seconds(5)));
  EXPECT_EQ(d.next(), t0 + absl::Seconds(10));
  // A late wake-up takes everything that has passed at once.
  d.add(t0 + absl::Seconds(20));
  EXPECT_TRUE(d.takeDue(t0 + absl::Seconds(30)));
  EXPECT_EQ(d.next(), t0 + absl::Hours(3));
  EXPECT_FALSE(d.takeDue(t0 + absl::Hours(2)));
  EXPECT_TRUE(d.takeDue(t0 + absl::Hours(3) + absl::Seconds(1)));
  EXPECT_FALSE(d.next().has_value());
}

TEST(FrameDeadlinesTest, ARequestJustBeforeAKeptOneIsServedByIt) {
  FrameDeadlines d;
  d.add(t0 + absl::Milliseconds(410));
  d.add(t0 + absl::Milliseconds(400));  // served 10 ms late by the kept one
  d.add(t0 + absl::Milliseconds(410));  // the same time twice
  EXPECT_EQ(d.size(), 1u);
  // Never early: a request after every kept one is kept.
  d.add(t0 + absl::Milliseconds(415));
  EXPECT_EQ(d.size(), 2u);
  EXPECT_EQ(d.next(), t0 + absl::Milliseconds(410));
}

}  // namespace
}  // namespace mirkle::platform

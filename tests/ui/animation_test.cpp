#include "ui/animation.h"

#include <algorithm>

#include "imgui_harness.h"
#include "ui/glide.h"

namespace mirkle::ui {
namespace {

class Animation : public testing::ImGuiHarness {
 protected:
  // One frame asking for `target`; returns the value shown.
  float tween(float target, float seconds = 0.25f) {
    float v = 0;
    frame([&] { v = animateTo(kId, target, seconds); });
    return v;
  }
  float springFrame(float target) {
    float v = 0;
    frame([&] { v = spring(kId, target, {.duration = 0.25f}); });
    return v;
  }

  static constexpr ImGuiID kId = 42;
};

TEST_F(Animation, FirstRequestJumpsToTarget) {
  EXPECT_EQ(tween(100), 100);
  EXPECT_FALSE(animationsRunning());
  EXPECT_EQ(springFrame(7), 7);
  EXPECT_FALSE(animationsRunning());
}

TEST_F(Animation, TimedTransitionEasesAndEndsExactlyOnTime) {
  tween(0);
  // The frame that sets the target still shows the start value.
  EXPECT_EQ(tween(100), 0);
  EXPECT_TRUE(animationsRunning());
  float previous = 0;
  for (int i = 1; i <= 16; ++i) {  // 16 frames of 1/64 s = 250 ms
    const float v = tween(100);
    EXPECT_GT(v, previous) << "frame " << i;
    previous = v;
    if (i == 2) {
      EXPECT_LT(v, 100.0f * 2 / 16) << "ease-in: slower than linear at the start";
    }
    if (i == 8) {
      EXPECT_NEAR(v, 50, 5) << "half way at half time";
    }
    if (i < 16) {
      EXPECT_TRUE(animationsRunning()) << "frame " << i;
    }
  }
  EXPECT_EQ(previous, 100);
  EXPECT_FALSE(animationsRunning());
  EXPECT_EQ(tween(100), 100);
  EXPECT_FALSE(animationsRunning());
}

TEST_F(Animation, NewTargetStartsFromTheCurrentValue) {
  tween(0);
  tween(100);
  float mid = 0;
  for (int i = 0; i < 8; ++i) mid = tween(100);
  // The frame that turns back still shows where the value is now, then it heads back from
  // there without a jump.
  const float turn = tween(0);
  EXPECT_GE(turn, mid);
  EXPECT_LT(turn, mid + 20);
  const float after = tween(0);
  EXPECT_LT(after, turn);
  EXPECT_GT(after, turn - 10);
  for (int i = 0; i < 15; ++i) tween(0);
  EXPECT_EQ(tween(0), 0);
}

TEST_F(Animation, AdvancesOncePerFrameAndNotOverAnIdleGap) {
  tween(0);
  // A long idle gap before the change must not skip the animation.
  ImGui::GetIO().DeltaTime = 2.0f;
  EXPECT_EQ(tween(100), 0);
  ImGui::GetIO().DeltaTime = kFrameSeconds;
  float a = 0, b = 0;
  frame([&] {
    a = animateTo(kId, 100, 0.25f);
    b = animateTo(kId, 100, 0.25f);
  });
  EXPECT_GT(a, 0);
  EXPECT_EQ(a, b);
}

TEST_F(Animation, IdleFramesDoNotCountAsRunning) {
  tween(0);
  tween(100);
  EXPECT_TRUE(animationsRunning());
  // The element is no longer drawn: nothing asks for its value, nothing is moving.
  frame(nullptr);
  EXPECT_FALSE(animationsRunning());
}

TEST_F(Animation, SpringSettlesOnTargetWithoutOvershoot) {
  springFrame(0);
  EXPECT_EQ(springFrame(100), 0);
  EXPECT_TRUE(animationsRunning());
  float previous = 0;
  int frames = 0;
  while (animationsRunning() && frames < 200) {
    const float v = springFrame(100);
    EXPECT_GE(v, previous);
    EXPECT_LE(v, 100);
    previous = v;
    ++frames;
    // Most of the way within the duration (16 frames = 0.25 s).
    if (frames == 16) {
      EXPECT_GT(v, 90);
    }
  }
  EXPECT_EQ(previous, 100);
  EXPECT_FALSE(animationsRunning());
  EXPECT_LT(frames, 64) << "settled within a second";
}

TEST_F(Animation, BouncySpringOvershootsOnceAndComesToRest) {
  const SpringMotion bouncy{.duration = 0.5f, .bounce = 0.15f};
  auto step = [&](float target) {
    float v = 0;
    frame([&] { v = spring(kId, target, bouncy); });
    return v;
  };
  step(0);
  step(1);
  float peak = 0;
  int frames = 0;
  while (animationsRunning() && frames < 200) {
    peak = std::max(peak, step(1));
    ++frames;
  }
  EXPECT_GT(peak, 1.001f) << "a bounce overshoots";
  EXPECT_LT(peak, 1.1f) << "by a little";
  EXPECT_EQ(step(1), 1);
  EXPECT_LT(frames, 96) << "at rest within 1.5 s";
}

TEST_F(Animation, DisplacedSpringReturnsToItsTarget) {
  springFrame(0);
  frame([&] { displaceSpring(kId, -40); });
  EXPECT_TRUE(animationsRunning());
  float previous = -40;
  for (int i = 0; i < 8; ++i) {
    const float v = springFrame(0);
    EXPECT_GT(v, previous);
    previous = v;
  }
  for (int i = 0; i < 64 && animationsRunning(); ++i) springFrame(0);
  EXPECT_EQ(springFrame(0), 0);
}

TEST_F(Animation, GlideMovesFromTheOldPlaceAndJumpsWhenTold) {
  const SpringMotion motion{.duration = 0.38f, .bounce = 0.1f};
  auto at = [&](ImVec2 place, bool animate) {
    ImVec2 shown;
    frame([&] { shown = glide(kId, place, animate, motion); });
    return shown;
  };
  EXPECT_EQ(at({10, 10}, true).x, 10) << "first display: in place";
  // Moved to another row: the first frame still shows the old place, then it travels.
  const ImVec2 first = at({200, 300}, true);
  EXPECT_NEAR(first.x, 10, 15);
  EXPECT_NEAR(first.y, 10, 15);
  EXPECT_TRUE(animationsRunning());
  ImVec2 shown = first;
  for (int i = 0; i < 96 && animationsRunning(); ++i) shown = at({200, 300}, true);
  EXPECT_EQ(shown.x, 200);
  EXPECT_EQ(shown.y, 300);
  EXPECT_FALSE(animationsRunning());

  // Moving while told not to animate (a resize) jumps.
  shown = at({50, 60}, false);
  EXPECT_EQ(shown.x, 50);
  EXPECT_EQ(shown.y, 60);

  // Not drawn in the previous frame (scrolled away): it appears in place.
  frame(nullptr);
  shown = at({400, 60}, true);
  EXPECT_EQ(shown.x, 400);
}

}  // namespace
}  // namespace mirkle::ui

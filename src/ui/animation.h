#pragma once

#include <imgui.h>

namespace mirkle::ui {

// Per-element animated values, keyed by ImGui IDs and advanced by ImGui's frame time. A view
// asks for the value it wants every frame; the kit remembers where the value is on its way.
// Each value advances at most once per frame, however often it is asked for. The first
// request of an ID returns the target at once, so nothing animates on first display.

enum class Ease { InOut, Out };

// A timed transition, cubic ease-in-out or ease-out. A new target restarts the transition from
// the value shown now, taking `seconds`. The frame that sets a new target still shows the old
// value, so a long idle gap before the change never skips the animation.
float animateTo(ImGuiID id, float target, float seconds, Ease ease = Ease::InOut);

// A spring in the terms motion designers use: `duration` is the perceived settle time and
// `bounce` the share of overshoot (0 is critically damped, no overshoot). The value comes to rest
// once it is within `precision` of the target and nearly still.
struct SpringMotion {
  float duration = 0.5f;
  float bounce = 0;
  float precision = 1e-3f;
};

// Follows the target with a spring, keeping its velocity when the target moves.
float spring(ImGuiID id, float target, SpringMotion motion = {});

// Puts the spring `id` at `value` at once, keeping its velocity and target (a new spring rests
// there); the next frames carry it back to its target. For motion that starts from where an
// element was drawn before it moved.
void displaceSpring(ImGuiID id, float value);

// Whether any value asked for during the current frame had not reached its target. The
// event loop asks after drawing a frame to decide whether to draw another one at once.
bool animationsRunning();

// Counts the current frame as moving, for motion that is a function of time (a sliding
// stripe) rather than a value on its way to a target.
void keepAnimating();

// Forgets every animated value (tests, and a context that is torn down).
void resetAnimations();

}  // namespace mirkle::ui

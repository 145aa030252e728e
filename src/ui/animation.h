#pragma once

#include <imgui.h>

namespace mirkle::ui {

// Per-element animated values, keyed by ImGui IDs and advanced by ImGui's frame time. A view
// asks for the value it wants every frame; the kit remembers where the value is on its way.
// Each value advances at most once per frame, however often it is asked for. The first
// request of an ID returns the target at once, so nothing animates on first display.

// A timed transition with ease-in-out. A new target restarts the transition from the value
// shown now, taking `seconds`. The frame that sets a new target still shows the old value,
// so a long idle gap before the change never skips the animation.
float animateTo(ImGuiID id, float target, float seconds);

// A critically damped spring: follows the target without overshoot, keeping its velocity
// when the target moves. `response` is roughly the time to cover most of the distance.
float spring(ImGuiID id, float target, float response = 0.25f);

// Whether any value asked for during the current frame had not reached its target. The
// event loop asks after drawing a frame to decide whether to draw another one at once.
bool animationsRunning();

// Counts the current frame as moving, for motion that is a function of time (a sliding
// stripe) rather than a value on its way to a target.
void keepAnimating();

// Forgets every animated value (tests, and a context that is torn down).
void resetAnimations();

}  // namespace mirkle::ui

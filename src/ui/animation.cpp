#include "ui/animation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "absl/container/flat_hash_map.h"

namespace mirkle::ui {
namespace {

enum class Kind { Tween, Spring };

struct Value {
  Kind kind = Kind::Tween;
  float value = 0;
  float target = 0;
  float from = 0;      // tween: where the transition started
  float elapsed = 0;   // tween: seconds since it started
  float duration = 0;  // tween: its length
  Ease ease = Ease::InOut;
  float velocity = 0;  // spring
  int lastFrame = 0;   // the frame that last advanced this value
};

absl::flat_hash_map<ImGuiID, Value> g_values;
int g_movingFrame = -1;  // the last frame in which some value had not arrived
int g_prunedFrame = -1;

// Values of elements that are no longer drawn are dropped after this many frames.
constexpr int kForgetAfterFrames = 600;

float ease(Ease kind, float t) {
  if (kind == Ease::Out) return 1 - std::pow(1 - t, 3.0f);
  // Cubic ease-in-out: slow start, slow end, exactly half way at half time.
  return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
}

void prune(int frame) {
  if (frame == g_prunedFrame || frame % kForgetAfterFrames != 0) return;
  g_prunedFrame = frame;
  absl::erase_if(g_values, [frame](const auto& entry) {
    return frame - entry.second.lastFrame > kForgetAfterFrames;
  });
}

// Finds the value of `id`; a new one (or one that changes kind) starts at its target.
Value* lookup(ImGuiID id, Kind kind, float target, int frame) {
  prune(frame);
  auto [it, inserted] = g_values.try_emplace(id);
  Value& v = it->second;
  if (inserted || v.kind != kind) {
    v = Value{.kind = kind, .value = target, .target = target, .from = target, .lastFrame = frame};
    return nullptr;
  }
  return &v;
}

// Advances a damped spring (mass 1) by `dt`, solved exactly so any time step is stable. x is
// the distance from the target, v the velocity.
void stepSpring(const SpringMotion& motion, float dt, float& x, float& v) {
  const float duration = motion.duration > 0 ? motion.duration : 0.5f;
  const float w0 = 2 * std::numbers::pi_v<float> / duration;
  const float zeta = std::clamp(1 - motion.bounce, 0.05f, 1.0f);
  const float a = zeta * w0;
  const float decay = std::exp(-a * dt);
  const float x0 = x, v0 = v;
  if (zeta >= 1) {
    x = (x0 + (v0 + w0 * x0) * dt) * decay;
    v = (v0 - w0 * (v0 + w0 * x0) * dt) * decay;
    return;
  }
  const float wd = w0 * std::sqrt(1 - zeta * zeta);
  const float b = (v0 + a * x0) / wd;
  const float c = std::cos(wd * dt), s = std::sin(wd * dt);
  x = decay * (x0 * c + b * s);
  v = decay * ((b * wd - a * x0) * c - (a * b + x0 * wd) * s);
}

}  // namespace

float animateTo(ImGuiID id, float target, float seconds, Ease easing) {
  const int frame = ImGui::GetFrameCount();
  Value* v = lookup(id, Kind::Tween, target, frame);
  if (v == nullptr) return target;
  if (v->lastFrame != frame) {
    v->lastFrame = frame;
    if (v->value != v->target) {
      v->elapsed += ImGui::GetIO().DeltaTime;
      // A small slack so that frame times which add up to the duration only in exact
      // arithmetic still end the transition on that frame.
      if (v->elapsed >= v->duration - 1e-5f) {
        v->value = v->target;
      } else {
        v->value = v->from + (v->target - v->from) * ease(v->ease, v->elapsed / v->duration);
      }
    }
  }
  if (target != v->target) {
    v->from = v->value;
    v->target = target;
    v->elapsed = 0;
    v->duration = seconds;
    v->ease = easing;
    if (!(seconds > 0)) v->value = target;
  }
  if (v->value != v->target) g_movingFrame = frame;
  return v->value;
}

float spring(ImGuiID id, float target, SpringMotion motion) {
  const int frame = ImGui::GetFrameCount();
  Value* v = lookup(id, Kind::Spring, target, frame);
  if (v == nullptr) return target;
  if (v->lastFrame != frame) {
    v->lastFrame = frame;
    // Advance toward the target of the previous frame: a value at rest does not move in the
    // frame that changes its target, whose time step may span a long idle period.
    if (v->value != v->target || v->velocity != 0) {
      float x = v->value - v->target;
      stepSpring(motion, ImGui::GetIO().DeltaTime, x, v->velocity);
      v->value = v->target + x;
      // Nearly still within the precision: at rest. The velocity bound is what covers the
      // precision in a tenth of the duration.
      if (std::abs(x) < motion.precision &&
          std::abs(v->velocity) < 10 * motion.precision / std::max(motion.duration, 0.01f)) {
        v->value = v->target;
        v->velocity = 0;
      }
    }
  }
  v->target = target;
  if (v->value != v->target || v->velocity != 0) g_movingFrame = frame;
  return v->value;
}

void displaceSpring(ImGuiID id, float value) {
  const int frame = ImGui::GetFrameCount();
  Value* v = lookup(id, Kind::Spring, value, frame);
  if (v == nullptr) return;
  v->value = value;
  if (v->value != v->target) g_movingFrame = frame;
}

bool animationsRunning() {
  return ImGui::GetCurrentContext() != nullptr && g_movingFrame == ImGui::GetFrameCount();
}

void keepAnimating() { g_movingFrame = ImGui::GetFrameCount(); }

void resetAnimations() {
  g_values.clear();
  g_movingFrame = -1;
  g_prunedFrame = -1;
}

}  // namespace mirkle::ui

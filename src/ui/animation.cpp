#include "ui/animation.h"

#include <algorithm>
#include <cmath>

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
  float velocity = 0;  // spring
  int lastFrame = 0;   // the frame that last advanced this value
};

absl::flat_hash_map<ImGuiID, Value> g_values;
int g_movingFrame = -1;  // the last frame in which some value had not arrived
int g_prunedFrame = -1;

// Values of elements that are no longer drawn are dropped after this many frames.
constexpr int kForgetAfterFrames = 600;

float easeInOut(float t) {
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
    v = Value{kind, target, target, target, 0, 0, 0, frame};
    return nullptr;
  }
  return &v;
}

}  // namespace

float animateTo(ImGuiID id, float target, float seconds) {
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
        v->value = v->from + (v->target - v->from) * easeInOut(v->elapsed / v->duration);
      }
    }
  }
  if (target != v->target) {
    v->from = v->value;
    v->target = target;
    v->elapsed = 0;
    v->duration = seconds;
    if (!(seconds > 0)) v->value = target;
  }
  if (v->value != v->target) g_movingFrame = frame;
  return v->value;
}

float spring(ImGuiID id, float target, float response) {
  const int frame = ImGui::GetFrameCount();
  Value* v = lookup(id, Kind::Spring, target, frame);
  if (v == nullptr) return target;
  if (v->lastFrame != frame) {
    v->lastFrame = frame;
    // Advance toward the target of the previous frame: a value at rest does not move in the
    // frame that changes its target, whose time step may span a long idle period.
    if (v->value != v->target || v->velocity != 0) {
      const float dt = ImGui::GetIO().DeltaTime;
      // Critically damped: x(t) = (x0 + (v0 + w x0) t) e^(-w t), solved exactly so any time
      // step is stable. w puts the value within 5 % of the target after `response` seconds.
      const float w = 4.75f / (response > 0 ? response : 0.25f);
      const float x0 = v->value - v->target, v0 = v->velocity;
      const float decay = std::exp(-w * dt);
      const float x = (x0 + (v0 + w * x0) * dt) * decay;
      v->velocity = (v0 - w * (v0 + w * x0) * dt) * decay;
      v->value = v->target + x;
      const float scale = std::max(1.0f, std::abs(v->target));
      if (std::abs(x) < 1e-3f * scale && std::abs(v->velocity) < 1e-2f * scale) {
        v->value = v->target;
        v->velocity = 0;
      }
    }
  }
  v->target = target;
  if (v->value != v->target || v->velocity != 0) g_movingFrame = frame;
  return v->value;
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

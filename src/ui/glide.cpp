#include "ui/glide.h"

#include <imgui_internal.h>

#include "absl/container/flat_hash_map.h"

namespace mirkle::ui {
namespace {

struct Placed {
  ImVec2 place;
  int frame = 0;  // the frame that last drew the element
};

absl::flat_hash_map<ImGuiID, Placed> g_placed;
int g_prunedFrame = -1;

// Places of elements no longer drawn are dropped after this many frames.
constexpr int kForgetAfterFrames = 600;

void prune(int frame) {
  if (frame == g_prunedFrame || frame % kForgetAfterFrames != 0) return;
  g_prunedFrame = frame;
  absl::erase_if(g_placed, [frame](const auto& entry) {
    return frame - entry.second.frame > kForgetAfterFrames;
  });
}

}  // namespace

ImVec2 glide(ImGuiID id, ImVec2 place, bool animate, SpringMotion motion) {
  const int frame = ImGui::GetFrameCount();
  prune(frame);
  const ImGuiID xId = ImHashStr("glide-x", 0, id);
  const ImGuiID yId = ImHashStr("glide-y", 0, id);
  auto [it, inserted] = g_placed.try_emplace(id, Placed{place, frame});
  Placed& p = it->second;
  if (!inserted && p.frame != frame) {
    const bool drawnBefore = p.frame == frame - 1;
    const bool moved = p.place.x != place.x || p.place.y != place.y;
    if (!drawnBefore || !animate) {
      displaceSpring(xId, 0);
      displaceSpring(yId, 0);
    } else if (moved) {
      // Start from where the element is on screen now, also when it was still on its way.
      const float shownX = p.place.x + spring(xId, 0, motion);
      const float shownY = p.place.y + spring(yId, 0, motion);
      displaceSpring(xId, shownX - place.x);
      displaceSpring(yId, shownY - place.y);
    }
    p = Placed{place, frame};
  }
  return {place.x + spring(xId, 0, motion), place.y + spring(yId, 0, motion)};
}

void resetGlides() {
  g_placed.clear();
  g_prunedFrame = -1;
}

}  // namespace mirkle::ui

/*
 * Draws a texture so that it fills a rounded box without distortion, cropping the overflow equally
 * on both sides.
 */
#include <algorithm>
#include <cstdint>

#include "ui/widgets.h"

namespace mirkle::ui {

void imageCover(ImDrawList* dl, uintptr_t texture, ImVec2 size, ImVec2 min, ImVec2 max,
                float radius) {
  const float fw = max.x - min.x, fh = max.y - min.y;
  if (size.x <= 0 || size.y <= 0 || fw <= 0 || fh <= 0) return;
  // The larger ratio covers both axes: 200 × 100 into 100 × 100 gives scale 1 and u from 0.25 to
  // 0.75.
  const float scale = std::max(fw / size.x, fh / size.y);
  const float uw = fw / (size.x * scale);
  const float vh = fh / (size.y * scale);
  const ImVec2 uv0{(1 - uw) / 2, (1 - vh) / 2}, uv1{(1 + uw) / 2, (1 + vh) / 2};
  dl->AddImageRounded(reinterpret_cast<ImTextureID>(texture), min, max, uv0, uv1, IM_COL32_WHITE,
                      radius);
}

}  // namespace mirkle::ui

#include "pages/shell_metrics.h"

#include <algorithm>

namespace mirkle {

TitleBandPlaces titleBandPlaces(const platform::ButtonLayout& layout, bool systemTitleBar,
                                float width) {
  TitleBandPlaces p;
  const platform::ButtonLayout none;
  const platform::ButtonLayout& shown = systemTitleBar ? none : layout;
  constexpr float kStep = kWindowButtonSize + kWindowButtonGap;
  float x = kTitleBandEdge;
  for (platform::WindowButton b : shown.left) {
    p.buttons.emplace_back(b, x);
    x += kStep;
  }
  p.toggleX = shown.left.empty() ? kTitleBandEdge : x - kWindowButtonGap + kTitleBandGap;
  // The right side ends at the edge with its last button.
  x = width - kTitleBandEdge - static_cast<float>(shown.right.size()) * kStep + kWindowButtonGap;
  p.menuX = (shown.right.empty() ? width - kTitleBandEdge : x - kTitleBandGap) - kToggleSize;
  for (platform::WindowButton b : shown.right) {
    p.buttons.emplace_back(b, x);
    x += kStep;
  }
  p.titlePadCollapsed = std::max(kTitlePadOpen, p.toggleX + kToggleSize + kTitleBandGap - 1);
  return p;
}

}  // namespace mirkle

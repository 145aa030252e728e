#pragma once

#include "app/app_info.h"

namespace mirkle {

// Geometry of the window chrome, in points.
inline constexpr float kTitleBandHeight = 52;
inline constexpr float kSidebarWidth = 220;
inline constexpr float kShellAnimationSeconds = 0.25f;
inline constexpr float kTitlePadOpen = 28;
inline constexpr float kWindowButtonsX = 20;
inline constexpr float kWindowButtonGap = 4;  // between the buttons' square cells
inline constexpr float kToggleSize = 32;
inline constexpr float kToggleTop = 10;
// The menu button's gap to the window's right edge; it has the sidebar toggle's size.
inline constexpr float kMenuButtonRight = 10;

// The window buttons' cell size and top edge: y = (52 − h) / 2, truncated.
inline float windowButtonHeight() { return static_cast<float>(trafficLightButtonHeight()); }
inline float windowButtonsY() { return static_cast<float>((52 - trafficLightButtonHeight()) / 2); }

// L: the width of the band at the left of the title bar that the window buttons occupy.
inline float windowButtonsBand() {
  return kWindowButtonsX + 3 * windowButtonHeight() + 2 * kWindowButtonGap;
}

// The title's left padding when the sidebar is collapsed: clear of the buttons and the toggle.
inline float titlePadCollapsed() {
  float clear = windowButtonsBand() + 8 + kToggleSize + 8 - 1;
  return clear > kTitlePadOpen ? clear : kTitlePadOpen;
}

}  // namespace mirkle

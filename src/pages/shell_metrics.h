#pragma once

#include <utility>
#include <vector>

#include "platform/button_layout.h"

namespace mirkle {

// Geometry of the window chrome, in interface points.
inline constexpr float kTitleBandHeight = 52;
inline constexpr float kSidebarWidth = 220;
inline constexpr float kShellAnimationSeconds = 0.25f;
inline constexpr float kTitlePadOpen = 28;
// The window buttons: round cells as GNOME and KDE draw them, a symbolic icon inside.
inline constexpr float kWindowButtonSize = 24;
inline constexpr float kWindowButtonGap = 6;
inline constexpr float kWindowButtonIcon = 10;
// The gap of the outermost buttons to the window's edge.
inline constexpr float kTitleBandEdge = 10;
inline constexpr float kToggleSize = 32;
inline constexpr float kToggleTop = 10;
// Between the window buttons and the sidebar toggle or the menu button.
inline constexpr float kTitleBandGap = 8;

// Where the title band's controls sit for a button layout and a window `width`, from the
// window's top-left corner.
struct TitleBandPlaces {
  std::vector<std::pair<platform::WindowButton, float>> buttons;  // each button's cell's left x
  float buttonsTop = (kTitleBandHeight - kWindowButtonSize) / 2;
  float toggleX = 0;  // the sidebar toggle, after the buttons at the left
  float menuX = 0;    // the menu button, before the buttons at the right
  // The title's left padding when the sidebar is collapsed: clear of the buttons and the toggle.
  float titlePadCollapsed = 0;
};

// With the window manager's title bar there are no buttons of mirkle's own.
TitleBandPlaces titleBandPlaces(const platform::ButtonLayout& layout, bool systemTitleBar,
                                float width);

}  // namespace mirkle

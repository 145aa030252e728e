#pragma once

// How large the desktop wants a program's text and controls, from what it says about it, and
// the user's own interface size on top. Pure: the callers read the hints.

#include <optional>
#include <string>
#include <string_view>

namespace mirkle::platform {

// What a Linux desktop says about its scale. Text values are taken as the environment and the X
// resources give them; anything unreadable or out of range counts as not said.
struct DesktopScaleHints {
  // The window's points are already scaled by the compositor (Wayland): its output scale shows
  // as the pixel ratio, which the fonts are baked at, so the hints that state that same scale
  // (GDK_SCALE, Xft.dpi) must not count a second time.
  bool logicalPoints = false;
  std::optional<std::string> xftDpi{};        // X resources' Xft.dpi
  std::optional<std::string> gdkScale{};      // GDK_SCALE: a whole factor
  std::optional<std::string> gdkDpiScale{};   // GDK_DPI_SCALE: the text's factor
  std::optional<double> textScalingFactor{};  // org.gnome.desktop.interface text-scaling-factor
};

// The factor the desktop asks for, 1 where it says nothing; between 0.5 and 4. Under X the
// resources' Xft.dpi (which GNOME, KDE and xrdb set, the window scale included) over 96, or else
// the text scaling factor, times GDK_SCALE and GDK_DPI_SCALE as GTK applies them to its text; on
// Wayland the text scaling factor times GDK_DPI_SCALE.
double desktopScale(const DesktopScaleHints& hints);

// The value of Xft.dpi in the text of the X resources (the root window's RESOURCE_MANAGER).
std::optional<std::string> xftDpiOf(std::string_view resources);

// The interface size the user can choose, in percent of the desktop's scale.
inline constexpr int kInterfaceSizeMin = 80;
inline constexpr int kInterfaceSizeMax = 200;
inline constexpr int kInterfaceSizeStep = 10;
inline constexpr int kInterfaceSizeDefault = 100;

// A stored size within the range; 0 (never chosen) and anything outside it is the default.
int interfaceSizeOrDefault(int percent);
// One step up (+1) or down (−1) from `percent`, onto the steps' grid, within the range.
int steppedInterfaceSize(int percent, int direction);

// Points of the window per point of the interface: the desktop's scale times the chosen size,
// rounded to hundredths (so that the same choice bakes the same fonts), between 0.5 and 4.
float interfaceScale(double desktop, int sizePercent);

}  // namespace mirkle::platform

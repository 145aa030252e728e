#pragma once

// Which window buttons a title bar shows on which side, as the desktop's button-layout
// (org.gnome.desktop.wm.preferences) says: "appmenu:minimize,maximize,close" names the left
// side's buttons before the colon and the right side's after it, outermost last on the right.

#include <optional>
#include <string_view>
#include <vector>

namespace mirkle::platform {

enum class WindowButton { Minimize, Maximize, Close };

struct ButtonLayout {
  std::vector<WindowButton> left;   // from the window's left edge inwards
  std::vector<WindowButton> right;  // from the inside out to the window's right edge

  bool operator==(const ButtonLayout&) const = default;
};

// Where the desktop says nothing: minimise, maximise and close at the right end, as GNOME's
// and KDE's defaults draw them.
ButtonLayout defaultButtonLayout();

// The layout of a button-layout value. Names other than minimize, maximize and close (the
// menu, the icon, spacers, words of a newer desktop) take no place; a button named twice
// keeps its first place. No value, or one that names no button, is the default layout: a
// window drawing its own title bar never goes without its buttons.
ButtonLayout parseButtonLayout(std::optional<std::string_view> value);

}  // namespace mirkle::platform

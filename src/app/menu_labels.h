#pragma once

// The application's standard commands as the desktop names them in the interface language, for
// the application menu and the status icon's menu. They are not part of the message catalogue.

#include <string>

namespace mirkle {

struct MenuLabels {
  const char* menu;  // the menu button's tooltip
  const char* show;  // the status icon's way back to the window
  const char* about;
  const char* checkUpdates;
  const char* minimize;
  const char* maximize;
  const char* quit;
};

// The labels in the interface language shown now.
const MenuLabels& currentMenuLabels();

// Every label in every language, for the font atlas.
std::string menuLabelsText();

}  // namespace mirkle

#pragma once

#include <string>

#include "app/app.h"

namespace mirkle {

// Writes the in-memory settings to the settings path; a failure is logged and the in-memory
// values stay. Does nothing without a path.
void save(App& a);

// The settings page's controls: each changes the in-memory copy, applies it and saves.
void setTheme(App& a, const std::string& value);
void setLanguage(App& a, const std::string& value);
void setStartPage(App& a, const std::string& value);
void setNotifications(App& a, bool on);
// "background" (closing keeps mirkle running) or "quit".
void setCloseAction(App& a, const std::string& value);
// The interface size in percent (80 to 200; another value is the default, 100), one step of it
// up (+1) or down (−1) as Ctrl+= and Ctrl+- take it, and the window manager's title bar.
void setInterfaceSize(App& a, int percent);
void stepInterfaceSize(App& a, int direction);
void setSystemTitleBar(App& a, bool on);

// Window points per interface point: the desktop's scale times the chosen size.
float interfaceScaleOf(const App& a);
// The desktop's scale changed (the hints in `a.appearance`): the window follows it.
void applyDesktopScale(App& a);

}  // namespace mirkle

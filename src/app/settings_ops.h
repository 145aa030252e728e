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

}  // namespace mirkle

#pragma once

#include <string>

#include "app/app.h"

namespace mirkle {

// The settings page: theme, start page, language, notifications, the interface size and the
// system title bar, and the about card.
void settingsPage(App& a);

// Text the page draws besides the catalogue (the font atlas must cover it).
std::string settingsPageText();

}  // namespace mirkle

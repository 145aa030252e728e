#pragma once

#include <string>

#include <imgui.h>

#include "app/app.h"

namespace mirkle {

// The application menu, opened by a right click on the title band: About, Hide, Minimise,
// Zoom and Quit with their shortcuts.
void appMenu(app& a, ImVec2 origin, float width);

}  // namespace mirkle

namespace mirkle {

// Every label of the menu in every language, for the font atlas.
std::string appMenuText();

}  // namespace mirkle

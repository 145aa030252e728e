#pragma once

#include <imgui.h>

#include "app/app.h"
#include "pages/shell_metrics.h"

namespace mirkle {

// The window buttons where the desktop's button layout puts them, drawn as the desktop draws
// its own: a symbolic icon in the theme's text colour on a round cell that shows on hover.
// Registered as "windowButton:minimize", "windowButton:maximize" and "windowButton:close";
// close asks the program to close the window as the window manager's button would.
void windowButtons(App& a, const TitleBandPlaces& places, ImVec2 origin);

}  // namespace mirkle

#pragma once

#include <imgui.h>

#include "app/app.h"

namespace mirkle {

// The close, minimise and zoom buttons at the left of the title band. Close hides the
// window; mirkle keeps running.
void windowButtons(App& a, ImVec2 origin);

}  // namespace mirkle

#pragma once

#include <string>

#include <imgui.h>

#include "app/app.h"

namespace mirkle {

// The application menu: About, Check for Updates…, Minimize, Maximize and Quit with their
// shortcuts. It opens from the menu button at `menuX` in the title band (registered as
// "menuButton"), from F10 or the keyboard's menu key, and from a right click on the title band;
// arrow keys, Enter and Escape work in it. Its items are registered as "menu:<label>".
void appMenu(App& a, ImVec2 origin, float width, float menuX);

}  // namespace mirkle

#pragma once

#include "app/app.h"

namespace mirkle {

// The root view: sidebar, title row, the current page, and the window chrome over them.
void view(App& a);

}  // namespace mirkle

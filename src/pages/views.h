#pragma once

#include "app/startup.h"

namespace mirkle {

// The views mirkle starts with: the shell as the root, the kit's animations, fonts and icons.
Views mirkleViews();

}  // namespace mirkle

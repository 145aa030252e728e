#pragma once

#include "platform/desktop_scale.h"

namespace mirkle::platform {

// What the desktop says about its scale now, but the portal's text scaling factor (the session
// bus reads that): GDK_SCALE and GDK_DPI_SCALE from the environment, Xft.dpi from the X
// resources of the display (read afresh: xrdb and settings daemons change them while programs
// run), and whether SDL draws on Wayland. Blocks for a round trip to the X server at most.
DesktopScaleHints readScaleHints();

}  // namespace mirkle::platform

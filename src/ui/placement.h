#pragma once

// Where a floating panel (a card's detail) goes beside the element it describes.

#include <imgui.h>

namespace mirkle::ui {

struct PanelPlacement {
  float gap = 6;     // between the element and the panel
  float margin = 8;  // kept free at the window's edges
};

// The top-left corner of a panel of `size` for the element `anchorMin`..`anchorMax` in a window
// of `display`: below it where it fits, else above, else beside it (right, else left), centred on
// the element along the other axis. The panel never covers the element where any of these fits,
// and it always lies inside the window (its top-left edge wins when it is larger than the window).
ImVec2 placePanel(ImVec2 anchorMin, ImVec2 anchorMax, ImVec2 size, ImVec2 display,
                  const PanelPlacement& how = {});

}  // namespace mirkle::ui

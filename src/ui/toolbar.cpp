#include "ui/toolbar.h"

namespace mirkle::ui {

SearchPlace placeSearchField(float room, float width, float minWidth) {
  if (room >= minWidth) return {.ownLine = false, .width = std::min(width, room)};
  return {.ownLine = true, .width = width};
}

}  // namespace mirkle::ui

#pragma once

// Pieces the pages' toolbars share: which entry of a select a value is, and where the search
// field goes when the controls before it leave little room.

#include <algorithm>
#include <iterator>

namespace mirkle::ui {

// The position of `value` in `values` plus `offset` (a select whose first entry is "all" and not
// in `values` passes 1), or 0 when it is not there, so that the select shows its first entry.
template <typename Range, typename T>
int indexOf(const Range& values, const T& value, int offset = 0) {
  const auto it = std::find(std::begin(values), std::end(values), value);
  return it == std::end(values) ? 0 : offset + static_cast<int>(it - std::begin(values));
}

// Where a toolbar's search field goes: at the end of the line, as wide as it may be up to
// `width`, when the line leaves `room` for at least `minWidth`; else on a line of its own at
// `width`.
struct SearchPlace {
  bool ownLine = false;
  float width = 0;
};
SearchPlace placeSearchField(float room, float width, float minWidth);

}  // namespace mirkle::ui

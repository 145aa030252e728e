#pragma once

// Where the compendium toolbar's controls go. Every control the view has is shown, whatever
// the width, so that no filter narrows the grid out of sight: in order the view select, a
// divider, the tier select (not for heroes), the tribe and keyword selects (minions only), the
// mode select, the reset link while a filter is active, and the search field. A control that
// would cross the right edge starts a new line; the divider shows only while the control after
// the view select shares its line; the search field ends the last line, as wide as it may be,
// when at least its narrowest width is left there, and otherwise takes a line of its own. A
// control wider than the row is cut to the row.

#include <string_view>
#include <vector>

namespace mirkle {

// The controls' widths as measured in the interface language.
struct CompendiumToolbarWidths {
  float view = 0, tier = 0, race = 0, mechanic = 0, mode = 0, reset = 0;
  float search = 0, searchMin = 0;  // the search field's width, and the least it may shrink to
};

enum class ToolbarControl { View, Tier, Race, Mechanic, Mode, Reset, Search };

struct PlacedControl {
  ToolbarControl control = ToolbarControl::View;
  int line = 0;  // from 0
  float x = 0;   // from the row's left edge
  float width = 0;
  friend bool operator==(const PlacedControl&, const PlacedControl&) = default;
};

struct CompendiumToolbarLayout {
  std::vector<PlacedControl> controls;  // in toolbar order
  float dividerX = -1;                  // where the divider starts on line 0; below 0: none
  int lines = 1;

  // The placed control, or null when the view does not have it.
  const PlacedControl* find(ToolbarControl control) const;
  friend bool operator==(const CompendiumToolbarLayout&, const CompendiumToolbarLayout&) = default;
};

inline constexpr float kToolbarGap = 6;
// The divider with the gap on each side of it, between the view select and the next control.
inline constexpr float kToolbarDividerSpan = kToolbarGap + 1 + kToolbarGap;

// The toolbar in a row `rowWidth` points wide for `view` ("minions", "spells", "heroes").
CompendiumToolbarLayout layoutCompendiumToolbar(const CompendiumToolbarWidths& widths,
                                                std::string_view view, bool filterActive,
                                                float rowWidth);

}  // namespace mirkle

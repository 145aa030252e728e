#pragma once

// Which of the compendium toolbar's controls fit one row: the view select, the tier and tribe
// selects (where the view has them) and the search field always show; the reset link, the
// keyword select and the mode select give way in that order.

#include <string_view>

namespace mirkle {

// The controls' widths as measured in the interface language.
struct CompendiumToolbarWidths {
  float view = 0, tier = 0, race = 0, mechanic = 0, mode = 0, reset = 0, search = 0;
};

struct CompendiumToolbarFit {
  bool tier = false, race = false, reset = false, mechanic = false, mode = false;
  friend bool operator==(const CompendiumToolbarFit&, const CompendiumToolbarFit&) = default;
};

// The controls shown in a row `rowWidth` points wide for `view` ("minions", "spells",
// "heroes"); the reset link only while a filter is active.
CompendiumToolbarFit fitCompendiumToolbar(const CompendiumToolbarWidths& widths,
                                          std::string_view view, bool filterActive, float rowWidth);

}  // namespace mirkle

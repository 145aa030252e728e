#include "compendium/toolbar_fit.h"

namespace mirkle {

CompendiumToolbarFit fitCompendiumToolbar(const CompendiumToolbarWidths& w, std::string_view view,
                                          bool filterActive, float rowWidth) {
  constexpr float kGap = 6;
  // The view select, the divider after it (1 wide, a gap on each side) and the search field
  // with its gap.
  float free = rowWidth - (w.view + kGap + 1 + kGap + kGap + w.search);
  CompendiumToolbarFit fit;
  const bool minions = view != "spells" && view != "heroes";
  fit.tier = view != "heroes";
  fit.race = minions;
  if (fit.tier) free -= kGap + w.tier;
  if (fit.race) free -= kGap + w.race;
  fit.reset = filterActive && free >= kGap + w.reset;
  if (fit.reset) free -= kGap + w.reset;
  fit.mechanic = minions && free >= kGap + w.mechanic;
  if (fit.mechanic) free -= kGap + w.mechanic;
  fit.mode = free >= kGap + w.mode;
  return fit;
}

}  // namespace mirkle

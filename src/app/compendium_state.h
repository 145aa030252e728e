#pragma once

// The compendium page's view state, owned by `app`: the filtered cards and grid rows with the
// inputs they were made from, so that a frame rebuilds them only when an input changed.

#include <cstdint>
#include <string>
#include <vector>

#include "compendium/filtering.h"
#include "settings/settings.h"

namespace mirkle {

// The toolbar's labels, values and measured widths for one pool and interface language.
struct compendiumToolbar {
  uint64_t cardsVersion = UINT64_MAX;
  std::string language;
  std::vector<std::string> viewLabels, tierLabels, raceLabels, raceValues, mechanicLabels,
      mechanicValues, modeLabels;
  std::vector<uint32_t> raceColors;  // packed RGBA as the UI kit draws them, one per tribe option
  std::string reset, searchHint;
  float viewW = 0, tierW = 0, raceW = 0, mechanicW = 0, modeW = 0, resetW = 0;
};

struct compendiumState {
  // Inputs of the lists below; `cardsVersion` is the app's count of pool refreshes.
  uint64_t cardsVersion = UINT64_MAX;
  filterState filters;
  std::string search;
  int cols = 0;
  // The window width of the last grid build: a new width is a resize, and cards jump.
  float gridWinW = 0;
  // The derived lists. `rows` point into `cards`, which points into the app's card lists.
  std::vector<cardRef> cards;
  std::vector<cardListRow> rows;
  compendiumToolbar toolbar;
};

}  // namespace mirkle

#pragma once

// The compendium page's state, owned by `App`: the filter and search, and the cards, grid rows
// and toolbar texts made from them, each kept with the inputs it was made from so that a frame
// rebuilds it only when an input changed.

#include <cstdint>
#include <string>
#include <vector>

#include "compendium/filtering.h"
#include "settings/settings.h"
#include "ui/derived.h"

namespace mirkle {

// The toolbar's labels, values and measured widths for one pool and interface language.
struct CompendiumToolbar {
  std::vector<std::string> viewLabels, tierLabels, raceLabels, raceValues, mechanicLabels,
      mechanicValues, modeLabels;
  std::vector<uint32_t> raceColors;  // packed RGBA as the UI kit draws them, one per tribe option
  std::string reset, searchHint;
  float viewW = 0, tierW = 0, raceW = 0, mechanicW = 0, modeW = 0, resetW = 0;
};

struct CompendiumToolbarKey {
  uint64_t cardsVersion = 0;  // the app's count of pool refreshes
  std::string language;
  friend bool operator==(const CompendiumToolbarKey&, const CompendiumToolbarKey&) = default;
};

// The filtered cards and the grid rows; `rows` point into `cards`, which point into the app's
// card lists.
struct CompendiumLists {
  std::vector<CardRef> cards;
  std::vector<CardListRow> rows;
};

struct CompendiumListsKey {
  uint64_t cardsVersion = 0;
  FilterState filter;
  std::string search;
  int cols = 0;
  friend bool operator==(const CompendiumListsKey&, const CompendiumListsKey&) = default;
};

struct CompendiumPageState {
  // The filter, saved with the settings on every change, and the typed search (never saved).
  FilterState filter;
  std::string search;
  // The window width of the last grid build: a new width is a resize, and cards jump.
  float gridWinW = 0;
  ui::Derived<CompendiumListsKey, CompendiumLists> lists;
  ui::Derived<CompendiumToolbarKey, CompendiumToolbar> toolbar;
};

}  // namespace mirkle

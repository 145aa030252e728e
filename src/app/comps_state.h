#pragma once

// The comps page's state, owned by `app`: its filter (in memory only, empty at every launch)
// and the entries, sections and toolbar texts made from it, kept with their inputs so that a
// frame rebuilds them only after a change.

#include <cstdint>
#include <string>
#include <vector>

#include "comps/comps.h"

namespace mirkle {

// The toolbar's texts and widths for one interface language.
struct compsToolbar {
  std::string language{};
  std::vector<std::string> tierLabels{};  // All, S, A, B
  std::vector<std::string> tagLabels{}, tagValues{};
  std::vector<uint32_t> tagColors{};  // packed RGBA as the UI kit draws them
  std::vector<std::string> difficultyLabels{};
  float tagW = 0, difficultyW = 0;
};

struct compsState {
  lineupFilterState lineup;
  // Inputs of the lists below; `cardsVersion` is the app's count of pool refreshes.
  uint64_t cardsVersion = UINT64_MAX;
  std::string language;
  lineupFilterState filter;
  // The derived lists: `sections` point into `entries`, which point into the app's pool.
  std::vector<compEntry> entries;
  std::vector<lineupSection> sections;
  compsToolbar toolbar;
};

}  // namespace mirkle

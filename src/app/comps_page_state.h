#pragma once

// The comps page's state, owned by `App`: its filter (in memory only, empty at every launch)
// and the entries, sections and toolbar texts made from it, kept with their inputs so that a
// frame rebuilds them only after a change.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "comps/comps.h"
#include "ui/derived.h"

namespace mirkle {

// The toolbar's texts and widths for one interface language.
struct CompsToolbar {
  std::vector<std::string> tierLabels{};  // All, S, A, B
  std::vector<std::string> tagLabels{}, tagValues{};
  std::vector<uint32_t> tagColors{};  // packed RGBA as the UI kit draws them
  std::vector<std::string> difficultyLabels{};
  std::string playedLabel{};
  float tagW = 0, difficultyW = 0, playedW = 0;
};

// The entries and their sections: `sections` point into `entries`, which point into the app's
// pool.
struct CompsLists {
  std::vector<CompEntry> entries;
  std::vector<CompSection> sections;
  // The user's record line by comp id, for the comps they have one with.
  std::map<std::string, std::string, std::less<>> records;
};

struct CompsListsKey {
  uint64_t cardsVersion = 0;  // the app's count of pool refreshes
  uint64_t statsVersion = 0;  // the stats' count of refreshes: the comps played change with it
  std::string language;
  CompsFilter filter;
  friend bool operator==(const CompsListsKey&, const CompsListsKey&) = default;
};

struct CompsPageState {
  CompsFilter filter;
  ui::Derived<CompsListsKey, CompsLists> lists;
  ui::Derived<std::string, CompsToolbar> toolbar;  // by interface language
};

}  // namespace mirkle

#pragma once

// A card list for the comps page's tests and benchmarks.

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "comps/comps.h"
#include "support/card_list.h"

namespace mirkle::test_support {

// A made card list that holds the catalogue's core cards (but the first comp's last two, so that
// a comp shows a part of its strip), with the tribe of each comp's tag.
inline std::string compsCardList() {
  nlohmann::json cards = cardList(0, 58, 111);
  std::set<std::string> added;
  const std::span<const Comp> table = compTable();
  for (size_t c = 0; c < table.size(); ++c) {
    const std::vector<std::string>& core = table[c].core;
    for (size_t k = 0; k < core.size(); ++k) {
      if (c == 0 && k + 2 >= core.size()) continue;
      if (!added.insert(core[k]).second) continue;
      nlohmann::json card = minionCard(static_cast<int>(added.size()), 1 + static_cast<int>(k % 6));
      card["id"] = core[k];
      card["name"] = "Core " + core[k];
      card["text"] = "<b>Battlecry:</b> Give a friendly minion +2/+2.";
      if (table[c].tag != "MENAGERIE") card["races"] = {table[c].tag};
      cards.push_back(card);
    }
  }
  // The pool needs its usual size to pass the package's checks.
  for (int i = 0; added.size() + static_cast<size_t>(i) < 260; ++i) {
    cards.push_back(minionCard(1000 + i, 1 + i % 7));
  }
  return cards.dump();
}

}  // namespace mirkle::test_support

#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace mirkle::test_support {

// "<prefix><i>", appended rather than prepended: GCC 12 at -O3 warns of an impossible overlap
// in `"M" + std::to_string(i)` (a known false -Wrestrict).
inline std::string numbered(const char* prefix, int i) {
  std::string s = prefix;
  s += std::to_string(i);
  return s;
}

// Small hand-made card lists in the card database's format: enough valid minions, spells and
// heroes to pass the default thresholds, so one test can change a single card and see the one
// effect.
inline nlohmann::json minionCard(int i, int tier = 1) {
  return {{"id", numbered("M", i)},
          {"dbfId", 1000 + i},
          {"name", numbered("Minion ", i)},
          {"isBattlegroundsPoolMinion", true},
          {"techLevel", tier},
          {"attack", 1},
          {"health", 1}};
}
inline nlohmann::json spellCard(int i, int tier = 1) {
  return {{"id", numbered("S", i)},
          {"dbfId", 2000 + i},
          {"name", numbered("Spell ", i)},
          {"isBattlegroundsPoolSpell", true},
          {"techLevel", tier}};
}
inline nlohmann::json heroCard(int i) {
  return {{"id", numbered("H", i)},
          {"dbfId", 3000 + i},
          {"name", numbered("Hero ", i)},
          {"battlegroundsHero", true},
          {"health", 30}};
}
inline nlohmann::json cardList(int minions, int spells, int heroes) {
  nlohmann::json cards = nlohmann::json::array();
  for (int i = 0; i < minions; ++i) cards.push_back(minionCard(i, 1 + i % 7));
  for (int i = 0; i < spells; ++i) cards.push_back(spellCard(i, 1 + i % 7));
  for (int i = 0; i < heroes; ++i) cards.push_back(heroCard(i));
  return cards;
}

}  // namespace mirkle::test_support

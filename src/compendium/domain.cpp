#include "compendium/domain.h"

#include <array>

#include "locales/catalog.h"

namespace mirkle {

namespace {

const std::array<RaceMeta, 12>& races() {
  static const std::array<RaceMeta, 12> table = {{
      {"BEAST", "raceBeast", "", hexColor("#5f9e2f")},
      {"MECHANICAL", "raceMechanical", "", hexColor("#eab308")},
      {"DEMON", "raceDemon", "", hexColor("#9d5bd2")},
      {"MURLOC", "raceMurloc", "", hexColor("#2563eb")},
      {"DRAGON", "raceDragon", "", hexColor("#df5747")},
      {"ELEMENTAL", "raceElemental", "", hexColor("#3fa4dc")},
      {"PIRATE", "racePirate", "", hexColor("#565a63")},
      {"NAGA", "raceNaga", "", hexColor("#2f6e33")},
      {"UNDEAD", "raceUndead", "", hexColor("#7cd1f0")},
      {"QUILBOAR", "raceQuilboar", "", hexColor("#8a5a35")},
      {"ABERRATION", "raceAberration", "", hexColor("#7b3fa0")},
      {"ALL", "raceAll", "", hexColor("#d4af37")},
  }};
  return table;
}

// The other tribes of the card data, which the selects do not offer: named as the game names
// them, in the neutral grey.
const std::array<RaceMeta, 31>& otherRaces() {
  static const std::array<RaceMeta, 31> table = {{
      {"BLOODELF", "raceBloodElf", "", kNeutralRaceColor},
      {"DRAENEI", "raceDraenei", "", kNeutralRaceColor},
      {"DWARF", "raceDwarf", "", kNeutralRaceColor},
      {"GNOME", "raceGnome", "", kNeutralRaceColor},
      {"GOBLIN", "raceGoblin", "", kNeutralRaceColor},
      {"HUMAN", "raceHuman", "", kNeutralRaceColor},
      {"NIGHTELF", "raceNightElf", "", kNeutralRaceColor},
      {"ORC", "raceOrc", "", kNeutralRaceColor},
      {"TAUREN", "raceTauren", "", kNeutralRaceColor},
      {"TROLL", "raceTroll", "", kNeutralRaceColor},
      {"WORGEN", "raceWorgen", "", kNeutralRaceColor},
      {"SCOURGE", "raceScourge", "", kNeutralRaceColor},
      {"OGRE", "raceOgre", "", kNeutralRaceColor},
      {"TOTEM", "raceTotem", "", kNeutralRaceColor},
      {"NERUBIAN", "raceNerubian", "", kNeutralRaceColor},
      {"EGG", "raceEgg", "", kNeutralRaceColor},
      {"CENTAUR", "raceCentaur", "", kNeutralRaceColor},
      {"FURBOLG", "raceFurbolg", "", kNeutralRaceColor},
      {"HIGHELF", "raceHighElf", "", kNeutralRaceColor},
      {"TREANT", "raceTreant", "", kNeutralRaceColor},
      {"OWLKIN", "raceOwlkin", "", kNeutralRaceColor},
      {"HALFORC", "raceHalfOrc", "", kNeutralRaceColor},
      {"LOCK", "raceLock", "", kNeutralRaceColor},
      {"OLDGOD", "raceOldGod", "", kNeutralRaceColor},
      {"PANDAREN", "racePandaren", "", kNeutralRaceColor},
      {"GRONN", "raceGronn", "", kNeutralRaceColor},
      {"CELESTIAL", "raceCelestial", "", kNeutralRaceColor},
      {"GNOLL", "raceGnoll", "", kNeutralRaceColor},
      {"GOLEM", "raceGolem", "", kNeutralRaceColor},
      {"HARPY", "raceHarpy", "", kNeutralRaceColor},
      {"VULPERA", "raceVulpera", "", kNeutralRaceColor},
  }};
  return table;
}

// A tribe key no table knows, as words: "NEW_TRIBE" → "New Tribe"; empty when it has no letter.
std::string readableKey(std::string_view key) {
  std::string out;
  bool letters = false;
  bool wordStart = true;
  for (char c : key) {
    if (c == '_' || c == ' ') {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
      wordStart = true;
      continue;
    }
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    letters = letters || upper || lower;
    if (!wordStart && upper) c = static_cast<char>(c - 'A' + 'a');
    if (wordStart && lower) c = static_cast<char>(c - 'a' + 'A');
    out.push_back(c);
    wordStart = false;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return letters ? out : std::string();
}

constexpr std::array<MechanicMeta, 17> kMechanics = {{
    {"BATTLECRY", "mechBattlecry"},
    {"DEATHRATTLE", "mechDeathrattle"},
    {"TAUNT", "mechTaunt"},
    {"DIVINE_SHIELD", "mechDivineShield"},
    {"WINDFURY", "mechWindfury"},
    {"REBORN", "mechReborn"},
    {"MAGNETIC", "mechMagnetic"},
    {"AURA", "mechAura"},
    {"STEALTH", "mechStealth"},
    {"POISONOUS", "mechPoisonous"},
    {"LIFESTEAL", "mechLifesteal"},
    {"CHOOSE_ONE", "mechChooseOne"},
    {"DISCOVER", "mechDiscover"},
    {"AVENGE", "mechAvenge"},
    {"END_OF_TURN_TRIGGER", "mechEndOfTurn"},
    {"START_OF_COMBAT", "mechStartOfCombat"},
    {"BACON_SPELLCRAFT_ID", "mechSpellcraft"},
}};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<Rgba> parseHexColor(std::string_view text, uint8_t alpha) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  uint8_t channels[3];
  for (size_t i = 0; i < 3; ++i) {
    int hi = hexDigit(text[1 + 2 * i]);
    int lo = hexDigit(text[2 + 2 * i]);
    if (hi < 0 || lo < 0) return std::nullopt;
    channels[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return Rgba{channels[0], channels[1], channels[2], alpha};
}

std::string RaceMeta::label(std::string_view language) const {
  if (labelKey.empty()) return rawLabel;
  return locales::formatMessage(language, labelKey);
}

std::string MechanicMeta::label(std::string_view language) const {
  return locales::formatMessage(language, labelKey);
}

std::span<const RaceMeta> raceTable() { return races(); }

const RaceMeta& neutralRace() {
  static const RaceMeta neutral{"", "raceNeutral", "", kNeutralRaceColor};
  return neutral;
}

const RaceMeta* findRace(std::string_view key) {
  for (const RaceMeta& race : races()) {
    if (race.key == key) return &race;
  }
  return nullptr;
}

RaceMeta raceByKey(std::string_view key) {
  if (const RaceMeta* known = findRace(key)) return *known;
  for (const RaceMeta& race : otherRaces()) {
    if (race.key == key) return race;
  }
  if (key.empty()) return RaceMeta{"", "", "", kNeutralRaceColor};
  std::string words = readableKey(key);
  if (words.empty()) return RaceMeta{std::string(key), "raceOther", "", kNeutralRaceColor};
  return RaceMeta{std::string(key), "", std::move(words), kNeutralRaceColor};
}

std::span<const MechanicMeta> mechanicTable() { return kMechanics; }

const MechanicMeta* findMechanic(std::string_view key) {
  for (const MechanicMeta& mechanic : kMechanics) {
    if (mechanic.key == key) return &mechanic;
  }
  return nullptr;
}

}  // namespace mirkle

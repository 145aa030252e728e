#pragma once

// The tribe and keyword tables of the compendium: how every tribe key and keyword key of the
// card data is labelled and coloured. The comps page and the stats page reuse them.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mirkle {

// A colour with 8-bit red, green, blue and alpha.
struct Rgba {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;
  bool operator==(const Rgba&) const = default;
};

// "#rrggbb" (either case) with the given alpha; none for anything else.
std::optional<Rgba> parseHexColor(std::string_view text, uint8_t alpha = 255);

// The same for colour texts that are constants of the program: a malformed one fails the
// build, so a table cannot carry a typo.
consteval Rgba hexColor(std::string_view text, uint8_t alpha = 255) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw "hexColor: not a hexadecimal digit";
  };
  if (text.size() != 7 || text[0] != '#') throw "hexColor: expected #rrggbb";
  auto byte = [&](size_t i) {
    return static_cast<uint8_t>(digit(text[i]) * 16 + digit(text[i + 1]));
  };
  return Rgba{byte(1), byte(3), byte(5), alpha};
}

// How a tribe is shown. Known tribes carry a catalogue key for their label; a tribe key no
// table knows carries a label made from the key (see raceByKey).
struct RaceMeta {
  std::string key;            // the card database's tribe key; empty for neutralRace()
  std::string_view labelKey;  // catalogue message key; empty when rawLabel is the label
  std::string rawLabel;
  Rgba color;

  // The display name in `language` (an interface language tag such as "en").
  std::string label(std::string_view language) const;
  bool operator==(const RaceMeta&) const = default;
};

// A keyword the compendium can filter by.
struct MechanicMeta {
  std::string_view key;       // the card database's mechanic key ("DIVINE_SHIELD")
  std::string_view labelKey;  // catalogue message key

  std::string label(std::string_view language) const;
  bool operator==(const MechanicMeta&) const = default;
};

// The colour of minions without a tribe and of tribe keys the table does not know.
inline constexpr Rgba kNeutralRaceColor = hexColor("#8a8f98");

// The known tribes in the order of the tribe select (and of the comps page's tag select).
std::span<const RaceMeta> raceTable();

// The descriptor of a minion without any tribe: empty key, "Neutral", grey.
const RaceMeta& neutralRace();

// The descriptor of `key`: its raceTable entry, else that of another tribe the card data knows
// (named as the game names it, in the neutral grey); a key nobody knows is shown in grey as
// words ("NEW_TRIBE": "New Tribe"), or as "Other tribe" when it has no letters. The empty key
// has an empty label.
RaceMeta raceByKey(std::string_view key);

// The entry of `key` in raceTable, or null.
const RaceMeta* findRace(std::string_view key);

// The keywords the compendium offers, in select order. Keys outside it are never offered or
// shown.
std::span<const MechanicMeta> mechanicTable();

// The mechanicTable entry of `key`, or null.
const MechanicMeta* findMechanic(std::string_view key);

}  // namespace mirkle

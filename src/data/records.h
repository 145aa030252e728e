#pragma once

// The trimmed card package: the records of one game locale's Battlegrounds cards, as the
// Members carry "{}" so that designated initialisers may name only some of them.
// package files hold them (JSON keys in field order; see package_files.h for the encoding).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mirkle {

// The golden version of a minion.
struct GoldenStats {
  std::string ID{};
  int64_t Attack = 0;
  int64_t Health = 0;
  bool operator==(const GoldenStats&) const = default;
};

// One minion of the tavern pool.
struct Minion {
  std::string ID{};
  std::string Name{};
  std::string Text{};
  int64_t Attack = 0;
  int64_t Health = 0;
  std::string Race{};                // the card database's single tribe key
  std::vector<std::string> Races{};  // every tribe key; never empty when Race is set
  int64_t TechLevel = 0;             // tavern tier 1..7
  std::vector<std::string> Mechanics{};
  bool Elite = false;
  bool DuosOnly = false;
  std::optional<GoldenStats> Golden{};
  bool operator==(const Minion&) const = default;
};

// One tavern spell.
struct Spell {
  std::string ID{};
  std::string Name{};
  std::string Text{};
  int64_t TechLevel = 0;
  std::vector<std::string> Mechanics{};
  std::vector<std::string> Races{};
  bool DuosOnly = false;
  bool operator==(const Spell&) const = default;
};

struct HeroPower {
  std::string ID{};
  std::string Name{};
  std::string Text{};
  bool operator==(const HeroPower&) const = default;
};

// One Battlegrounds hero; in the archive only ID, Name and DbfId are filled.
struct Hero {
  std::string ID{};
  std::string Name{};
  std::string Text{};
  int64_t Armor = 0;
  int64_t Health = 0;
  std::vector<std::string> Races{};
  bool DuosOnly = false;
  std::optional<mirkle::HeroPower> HeroPower{};
  int64_t DbfId = 0;
  bool operator==(const Hero&) const = default;
};

// Every hero card that looks like a Battlegrounds hero, and skins mapped to their base hero.
struct HeroArchive {
  std::vector<Hero> Heroes{};                     // sorted by name
  std::map<std::string, std::string> SkinDbfs{};  // skin dbfId (decimal) → base hero card ID
  bool operator==(const HeroArchive&) const = default;
};

// Minion card ids that carry one list of tribes (empty: no tribe). The groups of a card list
// hold every minion card it has, pool or not, so that a recorded board is named from card ids
// alone: tribe keys are the same in every locale, and no card is left out for having been
// played after the package was made.
struct TribeGroup {
  std::vector<std::string> Races{};
  std::vector<std::string> IDs{};  // sorted
  bool operator==(const TribeGroup&) const = default;
};

// Describes the package of one locale.
struct DataMeta {
  int64_t Schema = 0;  // this version writes 6
  std::string ETag{};
  std::string LastModified{};
  std::string DownloadedAt{};  // RFC 3339, local time with offset, whole seconds
  int64_t PoolCount = 0;
  int64_t SpellCount = 0;
  int64_t HeroCount = 0;
  bool operator==(const DataMeta&) const = default;
};

inline constexpr int64_t kPackageSchema = 6;

}  // namespace mirkle

#include "data/trim.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "locales/apperr.h"
#include "simdjson.h"

namespace mirkle {
namespace {

namespace dom = simdjson::dom;

// The keys of a card that trimming reads. Everything else in a card is skipped.
enum Key : uint8_t {
  kDbfId,
  kIsPoolMinion,
  kIsPoolSpell,
  kBattlegroundsHero,
  kId,
  kName,
  kText,
  kAttack,
  kHealth,
  kRace,
  kRaces,
  kTechLevel,
  kMechanics,
  kElite,
  kDuosExclusive,
  kPremiumDbfId,
  kAssociatedRaces,
  kArmor,
  kHeroPowerDbfId,
  kType,
  kKeyCount,
};

constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
    "dbfId",
    "isBattlegroundsPoolMinion",
    "isBattlegroundsPoolSpell",
    "battlegroundsHero",
    "id",
    "name",
    "text",
    "attack",
    "health",
    "race",
    "races",
    "techLevel",
    "mechanics",
    "elite",
    "isBattlegroundsDuosExclusive",
    "battlegroundsPremiumDbfId",
    "battlegroundsAssociatedRaces",
    "armor",
    "heroPowerDbfId",
    "type",
};

// Keys bucketed by length, so that a card's ~25 keys are each compared with one or two
// candidates instead of all twenty.
constexpr size_t kMaxKeyLength = 32;
constexpr std::array<uint32_t, kMaxKeyLength> kKeysByLength = [] {
  std::array<uint32_t, kMaxKeyLength> byLength{};
  for (size_t i = 0; i < kKeyNames.size(); ++i) byLength[kKeyNames[i].size()] |= 1u << i;
  return byLength;
}();
static_assert(kKeyCount <= 32);

int keyIndex(std::string_view key) {
  if (key.size() >= kMaxKeyLength) return -1;
  for (uint32_t mask = kKeysByLength[key.size()]; mask != 0; mask &= mask - 1) {
    const int i = std::countr_zero(mask);
    if (kKeyNames[static_cast<size_t>(i)] == key) return i;
  }
  return -1;
}

// The values of one card under the keys above. A key given twice takes its last value, as a
// generic decoder into a map would.
class Card {
 public:
  explicit Card(dom::object object) {
    for (dom::key_value_pair field : object) {
      const int i = keyIndex(field.key);
      if (i < 0) continue;
      values_[static_cast<size_t>(i)] = field.value;
      present_ |= 1u << i;
    }
  }

  // A missing key, or a value of another JSON type than expected, reads as the empty value.
  std::string_view str(Key k) const {
    std::string_view s;
    if (!has(k) || values_[k].get_string().get(s) != simdjson::SUCCESS) return {};
    return s;
  }
  bool flag(Key k) const {
    bool b = false;
    if (!has(k) || values_[k].get_bool().get(b) != simdjson::SUCCESS) return false;
    return b;
  }
  bool isNumber(Key k) const { return has(k) && values_[k].is_number(); }
  // Numbers are read as floating point and truncated toward zero; values beyond the 64-bit
  // range saturate rather than overflow.
  int64_t num(Key k) const {
    double d = 0;
    if (!has(k) || values_[k].get_double().get(d) != simdjson::SUCCESS) return 0;
    return truncate(d);
  }
  std::vector<std::string> strList(Key k) const {
    std::vector<std::string> out;
    dom::array array;
    if (!has(k) || values_[k].get_array().get(array) != simdjson::SUCCESS) return out;
    for (dom::element e : array) {
      std::string_view s;
      if (e.get_string().get(s) == simdjson::SUCCESS) out.emplace_back(s);
    }
    return out;
  }

  static int64_t truncate(double d) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (std::isnan(d)) return 0;
    if (d >= kLimit) return std::numeric_limits<int64_t>::max();
    if (d <= -kLimit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
  }

 private:
  bool has(Key k) const { return (present_ >> k) & 1u; }

  std::array<dom::element, kKeyCount> values_{};
  uint32_t present_ = 0;
};

std::string owned(std::string_view s) { return std::string(s); }

// Decoded card list: the parser owns the document the array points into.
struct ParsedCards {
  std::unique_ptr<dom::parser> parser;
  dom::array cards;
};

absl::StatusOr<ParsedCards> parseCards(std::string_view bytes) {
  ParsedCards parsed;
  parsed.parser = std::make_unique<dom::parser>();
  dom::element root;
  // The bytes come without simdjson's padding, so the parser works on a padded copy of them.
  simdjson::error_code err = parsed.parser->parse(bytes.data(), bytes.size()).get(root);
  if (err == simdjson::SUCCESS) err = root.get_array().get(parsed.cards);
  if (err == simdjson::SUCCESS) {
    for (dom::element card : parsed.cards) {
      if (!card.is_object()) {
        err = simdjson::INCORRECT_TYPE;
        break;
      }
    }
  }
  if (err != simdjson::SUCCESS) {
    return locales::localizedError("errParseCards",
                                   {{"err", std::string(simdjson::error_message(err))}});
  }
  return parsed;
}

bool validTier(int64_t tier) { return tier >= 1 && tier <= 7; }

template <typename T>
void sortByTierThenName(std::vector<T>& records) {
  std::sort(records.begin(), records.end(), [](const T& a, const T& b) {
    if (a.TechLevel != b.TechLevel) return a.TechLevel < b.TechLevel;
    return a.Name < b.Name;  // std::string compares bytes as unsigned, like memcmp
  });
}

void sortByName(std::vector<Hero>& heroes) {
  std::sort(heroes.begin(), heroes.end(),
            [](const Hero& a, const Hero& b) { return a.Name < b.Name; });
}

absl::StatusOr<TrimmedPackage> trimPackageFrom(dom::array cards, const TrimThresholds& thresholds) {
  TrimmedPackage out;
  absl::flat_hash_map<int64_t, dom::object> byDbfId;
  // Links are resolved after the walk: a golden or hero-power card may come after its owner,
  // and a later card with the same dbfId replaces an earlier one.
  std::vector<std::pair<size_t, int64_t>> goldenLinks;
  std::vector<std::pair<size_t, int64_t>> heroPowerLinks;

  for (dom::element element : cards) {
    const dom::object object = element.get_object().value_unsafe();  // checked by parseCards
    const Card card(object);
    if (card.isNumber(kDbfId)) byDbfId.insert_or_assign(card.num(kDbfId), object);

    if (card.flag(kIsPoolMinion)) {
      Minion m;
      m.ID = owned(card.str(kId));
      m.Name = owned(card.str(kName));
      m.Text = owned(card.str(kText));
      m.Attack = card.num(kAttack);
      m.Health = card.num(kHealth);
      m.Race = owned(card.str(kRace));
      m.Races = card.strList(kRaces);
      if (m.Races.empty() && !m.Race.empty()) m.Races.push_back(m.Race);
      m.TechLevel = card.num(kTechLevel);
      m.Mechanics = card.strList(kMechanics);
      m.Elite = card.flag(kElite);
      m.DuosOnly = card.flag(kDuosExclusive);
      if (card.isNumber(kPremiumDbfId)) {
        goldenLinks.emplace_back(out.pool.size(), card.num(kPremiumDbfId));
      }
      out.pool.push_back(std::move(m));
    } else if (card.flag(kIsPoolSpell)) {
      Spell s;
      s.ID = owned(card.str(kId));
      s.Name = owned(card.str(kName));
      s.Text = owned(card.str(kText));
      s.TechLevel = card.num(kTechLevel);
      s.Mechanics = card.strList(kMechanics);
      s.Races = card.strList(kAssociatedRaces);
      s.DuosOnly = card.flag(kDuosExclusive);
      out.spells.push_back(std::move(s));
    } else if (card.flag(kBattlegroundsHero)) {
      Hero h;
      h.ID = owned(card.str(kId));
      h.Name = owned(card.str(kName));
      h.Text = owned(card.str(kText));
      h.Armor = card.num(kArmor);
      h.Health = card.num(kHealth);
      h.Races = card.strList(kAssociatedRaces);
      h.DuosOnly = card.flag(kDuosExclusive);
      h.DbfId = card.num(kDbfId);
      if (card.isNumber(kHeroPowerDbfId)) {
        heroPowerLinks.emplace_back(out.heroes.size(), card.num(kHeroPowerDbfId));
      }
      out.heroes.push_back(std::move(h));
    }
  }

  for (const auto& [index, dbfId] : goldenLinks) {
    auto it = byDbfId.find(dbfId);
    if (it == byDbfId.end()) continue;
    const Card golden(it->second);
    out.pool[index].Golden =
        GoldenStats{owned(golden.str(kId)), golden.num(kAttack), golden.num(kHealth)};
  }
  for (const auto& [index, dbfId] : heroPowerLinks) {
    auto it = byDbfId.find(dbfId);
    if (it == byDbfId.end()) continue;
    const Card power(it->second);
    out.heroes[index].HeroPower =
        HeroPower{owned(power.str(kId)), owned(power.str(kName)), owned(power.str(kText))};
  }

  auto count = [](size_t n) { return static_cast<int64_t>(n); };
  if (count(out.pool.size()) < thresholds.minMinions) {
    return locales::localizedError(
        "errPoolTooSmall", {{"count", count(out.pool.size())}, {"min", thresholds.minMinions}});
  }
  for (const Minion& m : out.pool) {
    if (m.ID.empty() || m.Name.empty() || !validTier(m.TechLevel)) {
      return locales::localizedError("errMinionIncomplete",
                                     {{"name", m.Name}, {"id", m.ID}, {"tier", m.TechLevel}});
    }
  }
  if (count(out.spells.size()) < thresholds.minSpells) {
    return locales::localizedError("errSpellPoolTooSmall", {{"count", count(out.spells.size())},
                                                            {"min", thresholds.minSpells}});
  }
  for (const Spell& s : out.spells) {
    if (s.ID.empty() || s.Name.empty() || !validTier(s.TechLevel)) {
      return locales::localizedError("errSpellIncomplete",
                                     {{"name", s.Name}, {"id", s.ID}, {"tier", s.TechLevel}});
    }
  }
  if (count(out.heroes.size()) < thresholds.minHeroes) {
    return locales::localizedError("errHeroPoolTooSmall", {{"count", count(out.heroes.size())},
                                                           {"min", thresholds.minHeroes}});
  }
  for (const Hero& h : out.heroes) {
    if (h.ID.empty() || h.Name.empty()) {
      return locales::localizedError("errHeroIncomplete", {{"name", h.Name}, {"id", h.ID}});
    }
  }

  sortByTierThenName(out.pool);
  sortByTierThenName(out.spells);
  sortByName(out.heroes);
  return out;
}

// "^(TB_BaconShop_HERO_|BG[0-9]+_HERO_|BGDUO_HERO_)"
bool hasHeroPrefix(std::string_view id) {
  if (id.starts_with("TB_BaconShop_HERO_") || id.starts_with("BGDUO_HERO_")) return true;
  if (!id.starts_with("BG")) return false;
  size_t i = 2;
  while (i < id.size() && id[i] >= '0' && id[i] <= '9') ++i;
  return i > 2 && id.substr(i).starts_with("_HERO_");
}

HeroArchive trimHeroArchiveFrom(dom::array cards) {
  HeroArchive out;
  absl::flat_hash_set<std::string> taken;
  for (dom::element element : cards) {
    const Card card(element.get_object().value_unsafe());
    if (card.str(kType) != "HERO") continue;
    std::string_view id = card.str(kId);
    if (id == "TB_BaconShop_HERO_PH") continue;
    // A skin is recognised before any "_G" is removed: real skins end in "_SKIN_G", and
    // stripping that "_G" first would turn them into bogus archive heroes.
    const size_t skinAt = id.find("_SKIN_");
    if (skinAt != std::string_view::npos && skinAt > 0) {
      if (!hasHeroPrefix(id)) continue;
      const int64_t dbfId = card.num(kDbfId);
      if (dbfId > 0)
        out.SkinDbfs.insert_or_assign(std::to_string(dbfId), owned(id.substr(0, skinAt)));
      continue;
    }
    if (id.ends_with("_G")) id.remove_suffix(2);
    if (!hasHeroPrefix(id)) continue;
    // A golden copy whose ID lost its "_G" meets its base card here and is ignored.
    if (!taken.insert(owned(id)).second) continue;
    Hero h;
    h.ID = owned(id);
    h.Name = owned(card.str(kName));
    h.DbfId = card.num(kDbfId);
    out.Heroes.push_back(std::move(h));
  }
  sortByName(out.Heroes);
  return out;
}

}  // namespace

absl::StatusOr<TrimmedPackage> trimPackage(std::string_view cardsJson,
                                           const TrimThresholds& thresholds) {
  absl::StatusOr<ParsedCards> parsed = parseCards(cardsJson);
  if (!parsed.ok()) return parsed.status();
  return trimPackageFrom(parsed->cards, thresholds);
}

HeroArchive trimHeroArchive(std::string_view cardsJson) {
  absl::StatusOr<ParsedCards> parsed = parseCards(cardsJson);
  if (!parsed.ok()) return {};
  return trimHeroArchiveFrom(parsed->cards);
}

absl::StatusOr<TrimmedCards> trimCards(std::string_view cardsJson,
                                       const TrimThresholds& thresholds) {
  absl::StatusOr<ParsedCards> parsed = parseCards(cardsJson);
  if (!parsed.ok()) return parsed.status();
  absl::StatusOr<TrimmedPackage> package = trimPackageFrom(parsed->cards, thresholds);
  if (!package.ok()) return package.status();
  return TrimmedCards{*std::move(package), trimHeroArchiveFrom(parsed->cards)};
}

}  // namespace mirkle

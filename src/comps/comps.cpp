#include "comps/comps.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/synchronization/mutex.h"
#include "compendium/utf8.h"
#include "comps/builtin_texts.h"
#include "locales/catalog.h"

namespace mirkle {

namespace {

const std::vector<Comp>& catalogue() {
  static const std::vector<Comp> table = {
      {"mechs-apm-magnetic",
       "Mechs - APM Magnetic",
       "S",
       "hard",
       "MECHANICAL",
       "BG36_367",
       {"BG36_367", "BG33_825", "BG33_823", "BG36_851", "BG26_149"}},
      {"quilboar-apm-shop-buff",
       "Quilboar - APM Shop Buff",
       "S",
       "hard",
       "QUILBOAR",
       "BG28_633",
       {"BG28_633", "BG35_883", "BG_LOE_077"}},
      {"menagerie",
       "Menagerie",
       "S",
       "medium",
       "MENAGERIE",
       "BG36_640",
       {"BG_LOE_077", "BG35_883", "BG36_640", "BG30_121"}},
      {"elementals-living-azerite",
       "Elementals - Living Azerite",
       "S",
       "medium",
       "ELEMENTAL",
       "BG28_707",
       {"BG35_881", "BG35_883", "BG_LOE_077", "BG28_707", "BG36_701"}},
      {"demons-self-damage",
       "Demons - Self Damage",
       "S",
       "hard",
       "DEMON",
       "BG32_873",
       {"BG_LOE_077", "BG36_762", "BG35_883", "BG32_873", "BG36_733"}},
      {"undead-apm-undead",
       "Undead - APM Undead",
       "S",
       "hard",
       "UNDEAD",
       "BG34_692",
       {"BG25_010", "BG36_515", "BG34_692", "BG33_825", "BG33_823"}},
      {"undead-attack-scaling",
       "Undead - Attack Scaling",
       "A",
       "hard",
       "UNDEAD",
       "BG32_324",
       {"BG28_309", "BG36_511", "BG25_010", "BG36_515", "BG32_324"}},
      {"murlocs-keyword",
       "Murlocs - Keyword",
       "A",
       "medium",
       "MURLOC",
       "BG36_700",
       {"BG36_700", "BG33_318", "BG_LOE_077", "BG31_148", "BG36_701"}},
      {"beasts-leviathan",
       "Beasts - Leviathan",
       "A",
       "easy",
       "BEAST",
       "BG35_602",
       {"BG35_604", "BG35_602", "BG26_802", "BG36_204"}},
      {"demons-shop-buff",
       "Demons - Shop Buff",
       "A",
       "medium",
       "DEMON",
       "BG36_762",
       {"BG28_633", "BG36_731", "BG36_762", "BG35_883"}},
      {"aberrations-apm-deity",
       "Aberrations - APM Deity",
       "A",
       "hard",
       "ABERRATION",
       "BG36_109",
       {"BG36_111", "BG33_823", "BG33_825", "BG36_109"}},
      {"beasts-beetles",
       "Beasts - Beetles",
       "A",
       "easy",
       "BEAST",
       "BG36_209",
       {"BG31_809", "BG26_802", "BG36_209", "BG36_204"}},
      {"demons-deathrattle-shop-buff",
       "Demons - Deathrattle/Shop Buff",
       "A",
       "easy",
       "DEMON",
       "BG36_362",
       {"BG25_354", "BG36_362", "BG36_731"}},
      {"quilboar-gems-from-hand",
       "Quilboar - Gems from Hand",
       "A",
       "easy",
       "QUILBOAR",
       "BG30_121",
       {"BG30_121", "BG36_370", "BG33_885"}},
      // The only comp whose icon card is not one of its core cards.
      {"murlocs-magicfin",
       "Murlocs - Magicfin",
       "A",
       "hard",
       "MURLOC",
       "BG33_890t",
       {"BG26_ICC_901", "BG22_403", "BG_LOE_077", "BG33_891", "BG32_821"}},
      {"mechs-magnetics-spells",
       "Mechs - Magnetics/Spells",
       "A",
       "easy",
       "MECHANICAL",
       "BG36_853",
       {"BG36_853", "BG26_152", "BG35_883", "BG30_121"}},
      {"beasts-tasty-lobstah",
       "Beasts - Tasty Lobstah",
       "A",
       "easy",
       "BEAST",
       "BG36_202",
       {"BG36_208", "BG25_354", "BG36_202", "BG36_204"}},
      {"murlocs-venom-scam",
       "Murlocs - Venom Scam",
       "A",
       "easy",
       "MURLOC",
       "BG33_318",
       {"BG23_318", "BG33_318", "BG36_700"}},
      {"quilboar-choose-one",
       "Quilboar - Choose One",
       "A",
       "easy",
       "QUILBOAR",
       "BG31_323",
       {"BG36_331", "BG34_684", "BG31_326", "BG31_323", "BG33_885"}},
      {"pirates-apm-golden",
       "Pirates - APM Golden",
       "A",
       "hard",
       "PIRATE",
       "BG36_523",
       {"BG33_823", "BG36_344", "BG36_523"}},
      {"quilboar-gem-barrage",
       "Quilboar - Gem Barrage",
       "A",
       "medium",
       "QUILBOAR",
       "BG34_682",
       {"BG34_684", "BG34_682"}},
      {"elementals-unbound-tempest",
       "Elementals - Unbound Tempest",
       "B",
       "hard",
       "ELEMENTAL",
       "BG36_352",
       {"BG36_352", "BGS_123", "BG_LOE_077", "BG36_701"}},
      {"dragons-copebringer",
       "Dragons - Copebringer",
       "B",
       "easy",
       "DRAGON",
       "BG36_364",
       {"BG36_849", "BG36_364", "BGS_040", "BG29_813"}},
      {"aberrations-deathrattle-spells",
       "Aberrations - Deathrattle/Spells",
       "B",
       "hard",
       "ABERRATION",
       "BG36_318",
       {"BG36_204", "BG25_354", "BG36_208", "BG36_318"}},
      {"undead-eternal-knight",
       "Undead - Eternal Knight",
       "B",
       "easy",
       "UNDEAD",
       "BG25_008",
       {"BG25_009", "BG34_403", "BG25_008"}},
      {"aberrations-sludge",
       "Aberrations - Sludge",
       "B",
       "medium",
       "ABERRATION",
       "BG36_115",
       {"BG26_ICC_901", "BG32_821", "BG36_115", "BG36_320", "BG36_104"}},
      {"dragons-spell-power",
       "Dragons - Spell Power",
       "B",
       "easy",
       "DRAGON",
       "BG36_241",
       {"BG36_241", "BG29_813", "BG36_245", "BG36_242", "BG36_243", "BG_LOE_077"}},
      {"mechs-volumizer",
       "Mechs - Volumizer",
       "B",
       "easy",
       "MECHANICAL",
       "BG36_366",
       {"BG26_152", "BG26_ICC_901", "BG34_171", "BG36_366"}},
      {"murlocs-tidecaller",
       "Murlocs - Tidecaller",
       "B",
       "medium",
       "MURLOC",
       "BG36_704",
       {"BG_LOE_077", "BG27_556", "BG26_354", "BG36_704", "BG35_883", "BG33_891"}},
      {"dragons-battlecries",
       "Dragons - Battlecries",
       "B",
       "medium",
       "DRAGON",
       "BGS_041",
       {"BGS_041", "BG_LOE_077", "BG29_813", "BG34_633", "BG36_849", "BG36_701"}},
      {"beasts-summons",
       "Beasts - Summons",
       "B",
       "medium",
       "BEAST",
       "BGS_018",
       {"BGS_018", "BG25_354", "BG36_204", "BG36_208", "BG26_802", "BG35_604"}},
  };
  return table;
}

// Background 15 % and border 40 % of the base colour; text colours per theme.
constexpr std::array<CompTierStyle, 3> kTierStyles = {{
    {"S", hexColor("#b45309"), hexColor("#fcd34d"), hexColor("#f59e0b", 38),
     hexColor("#f59e0b", 102)},
    {"A", hexColor("#4b5563"), hexColor("#d1d5db"), hexColor("#9ca3af", 38),
     hexColor("#9ca3af", 102)},
    {"B", hexColor("#8a4b1f"), hexColor("#e6b088"), hexColor("#cd7f32", 38),
     hexColor("#cd7f32", 102)},
}};

// Border 30 % of the base colour.
constexpr std::array<CompDifficultyStyle, 3> kDifficultyStyles = {{
    {"easy", hexColor("#059669"), hexColor("#34d399"), hexColor("#10b981", 77)},
    {"medium", hexColor("#d97706"), hexColor("#fbbf24"), hexColor("#f59e0b", 77)},
    {"hard", hexColor("#dc2626"), hexColor("#f87171"), hexColor("#ef4444", 77)},
}};

// Handled apart from the raceTable keys, by compTagDescriptor and offeredLineupTags.
constexpr std::string_view kMenagerie = "MENAGERIE";
// Serves both as the language of last resort for texts and as part of a file name, so it must
// match a built-in text file.
constexpr std::string_view kFallbackLang = "zh-Hans";

// The loaded texts per language. Entries are added once and never changed or removed, so a
// reference handed out stays valid without the lock.
class CompTextCache {
 public:
  const CompTextMap& get(std::string_view lang) {
    absl::MutexLock lock(&mu_);
    auto it = entries_.find(lang);
    if (it != entries_.end()) return *it->second;
    std::optional<CompTextMap> texts = loadCompTextFile(lang);
    if ((!texts || texts->empty()) && lang != kFallbackLang)
      texts = loadCompTextFile(kFallbackLang);
    auto stored = std::make_unique<const CompTextMap>(texts ? std::move(*texts) : CompTextMap{});
    const CompTextMap& result = *stored;
    entries_.emplace(std::string(lang), std::move(stored));
    return result;
  }

 private:
  absl::Mutex mu_;
  std::map<std::string, std::unique_ptr<const CompTextMap>, std::less<>> entries_
      ABSL_GUARDED_BY(mu_);
};

CompTextCache& textCache() {
  static CompTextCache* cache = new CompTextCache();  // never destroyed: used until exit
  return *cache;
}

// The non-empty field of `id` picked by `field` in the texts of `lang`, else in the Chinese
// texts, else "".
template <typename Field>
std::string lookupText(std::string_view id, std::string_view interfaceLanguage, Field field) {
  for (const std::string& lang : {compLang(interfaceLanguage), std::string(kFallbackLang)}) {
    const CompTextMap& texts = compTextsFor(lang);
    auto it = texts.find(id);
    if (it != texts.end() && !field(it->second).empty()) return field(it->second);
  }
  return {};
}

// An empty needle is contained in every text.
bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

// --- Catalogue and texts -------------------------------------------------------------------

std::span<const Comp> compTable() { return catalogue(); }

std::string Comp::name(std::string_view interfaceLanguage) const {
  std::string text = lookupText(id, interfaceLanguage,
                                [](const CompText& t) -> const std::string& { return t.Name; });
  return text.empty() ? nameEn : text;
}

std::string Comp::desc(std::string_view interfaceLanguage) const {
  return lookupText(id, interfaceLanguage,
                    [](const CompText& t) -> const std::string& { return t.Desc; });
}

std::string Comp::name() const { return name(locales::currentLanguage()); }

std::string Comp::desc() const { return desc(locales::currentLanguage()); }

// Maps the interface language to one that has its own texts. The comparison is exact, and every
// other code, "de" for instance, gets the fallback.
std::string compLang(std::string_view interfaceLanguage) {
  if (interfaceLanguage == "en" || interfaceLanguage == "ja") return std::string(interfaceLanguage);
  return std::string(kFallbackLang);
}

std::string compLang() { return compLang(locales::currentLanguage()); }

std::optional<CompTextMap> decodeCompTexts(std::string_view json) {
  const nlohmann::json doc = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;
  CompTextMap texts;
  for (const auto& [id, value] : doc.items()) {
    if (value.is_null()) continue;
    if (!value.is_object()) return std::nullopt;
    CompText text;
    for (const auto& [key, field] : value.items()) {
      if (key != "name" && key != "desc") continue;
      if (field.is_null()) continue;
      if (!field.is_string()) return std::nullopt;
      (key == "name" ? text.Name : text.Desc) = field.get<std::string>();
    }
    texts[id] = std::move(text);
  }
  return texts;
}

std::optional<CompTextMap> loadCompTextFile(std::string_view lang) {
  std::optional<std::string_view> bytes =
      builtinCompTextFile("comps/" + std::string(lang) + ".json");
  if (!bytes) return std::nullopt;
  return decodeCompTexts(*bytes);
}

const CompTextMap& compTextsFor(std::string_view lang) { return textCache().get(lang); }

// --- Labels and options --------------------------------------------------------------------

std::string compDifficultyLabel(std::string_view difficulty, std::string_view language) {
  if (difficulty == "easy") return locales::formatMessage(language, "compDiffEasy");
  if (difficulty == "medium") return locales::formatMessage(language, "compDiffMedium");
  if (difficulty == "hard") return locales::formatMessage(language, "compDiffHard");
  // An unknown difficulty is shown as its raw text instead of an empty label.
  return std::string(difficulty);
}

const RaceMeta& menagerieTag() {
  static const RaceMeta tag{std::string(kMenagerie), "compMenagerie", "", hexColor("#b08d57")};
  return tag;
}

RaceMeta compTagDescriptor(std::string_view tag) {
  return tag == kMenagerie ? menagerieTag() : raceByKey(tag);
}

std::vector<RaceMeta> offeredCompTags() {
  auto used = [](std::string_view key) {
    return std::any_of(catalogue().begin(), catalogue().end(),
                       [&](const Comp& c) { return c.tag == key; });
  };
  std::vector<RaceMeta> tags;
  for (const RaceMeta& race : raceTable()) {
    if (used(race.key)) tags.push_back(race);
  }
  if (used(kMenagerie)) tags.push_back(menagerieTag());
  return tags;
}

std::vector<ColorSelectOption> compTagOptions(std::span<const RaceMeta> tags,
                                              std::string_view language) {
  std::vector<ColorSelectOption> options;
  options.reserve(tags.size() + 1);
  options.push_back({"", locales::formatMessage(language, "compTagAll"), Rgba{}});
  for (const RaceMeta& tag : tags) options.push_back({tag.key, tag.label(language), tag.color});
  return options;
}

std::vector<std::string> compDifficultyLabels(std::string_view language) {
  return {locales::formatMessage(language, "compDiffAll"),
          locales::formatMessage(language, "compDiffEasy"),
          locales::formatMessage(language, "compDiffMedium"),
          locales::formatMessage(language, "compDiffHard")};
}

// --- Filtering -----------------------------------------------------------------------------

bool compsFilterActive(const CompsFilter& filter) {
  return !filter.tier.empty() || !filter.tag.empty() || !filter.difficulty.empty() ||
         !filter.search.empty() || filter.playedByMe;
}

void resetCompsFilter(CompsFilter& filter) { filter = CompsFilter{}; }

bool compMatches(std::span<const Minion* const> minions, std::string_view query, const Comp& c,
                 std::string_view language) {
  if (contains(lowerForSearch(c.name(language)), query)) return true;
  if (contains(lowerForSearch(c.nameEn), query)) return true;
  return std::any_of(minions.begin(), minions.end(), [&](const Minion* minion) {
    return contains(lowerForSearch(minion->Name), query);
  });
}

std::vector<CompEntry> compEntries(std::span<const Minion> pool, const CompsFilter& filter,
                                   std::string_view language, std::span<const std::string> played) {
  absl::flat_hash_map<std::string_view, const Minion*> byID;
  byID.reserve(pool.size());
  for (const Minion& minion : pool) byID.insert_or_assign(std::string_view(minion.ID), &minion);
  const std::string query = searchQuery(filter.search);

  std::vector<CompEntry> entries;
  for (const Comp& c : catalogue()) {
    if (!filter.tier.empty() && filter.tier != c.tier) continue;
    if (!filter.tag.empty() && filter.tag != c.tag) continue;
    if (!filter.difficulty.empty() && filter.difficulty != c.difficulty) continue;
    if (filter.playedByMe && std::find(played.begin(), played.end(), c.id) == played.end()) {
      continue;
    }
    CompEntry entry;
    entry.comp = &c;
    for (const std::string& id : c.core) {
      auto it = byID.find(std::string_view(id));
      if (it != byID.end()) entry.minions.push_back(it->second);
    }
    if (entry.minions.empty()) continue;
    if (!query.empty() && !compMatches(entry.minions, query, c, language)) continue;
    auto icon = byID.find(std::string_view(c.iconID));
    entry.icon = icon != byID.end() ? icon->second : entry.minions.front();
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<CompSection> compSections(std::span<const CompEntry> entries) {
  std::vector<CompSection> sections;
  for (std::string_view tier : compTierOrder) {
    CompSection section{tier, {}};
    for (const CompEntry& entry : entries) {
      if (entry.comp->tier == tier) section.entries.push_back(&entry);
    }
    if (!section.entries.empty()) sections.push_back(std::move(section));
  }
  return sections;
}

// --- Styles --------------------------------------------------------------------------------

std::span<const CompTierStyle> compTierStyles() { return kTierStyles; }

std::span<const CompDifficultyStyle> compDifficultyStyles() { return kDifficultyStyles; }

const CompTierStyle* compTierStyleFor(std::string_view tier) {
  for (const CompTierStyle& style : kTierStyles) {
    if (style.tier == tier) return &style;
  }
  return nullptr;
}

const CompDifficultyStyle* compDifficultyStyleFor(std::string_view difficulty) {
  for (const CompDifficultyStyle& style : kDifficultyStyles) {
    if (style.difficulty == difficulty) return &style;
  }
  return nullptr;
}

// --- Glyphs --------------------------------------------------------------------------------

std::vector<char32_t> compTextCodePoints(std::string_view interfaceLanguage) {
  std::vector<char32_t> points;
  for (const Comp& c : catalogue()) {
    appendCodePoints(c.nameEn, points);
    appendCodePoints(c.name(interfaceLanguage), points);
    appendCodePoints(c.desc(interfaceLanguage), points);
  }
  for (std::string_view tier : compTierOrder) appendCodePoints(tier, points);
  sortUniqueCodePoints(points);
  return points;
}

}  // namespace mirkle

#pragma once

// The built-in catalogue of 31 recommended Battlegrounds board compositions ("comps"), their
// texts in three languages, the comps page's filter and the badge styles of tiers and
// difficulties. Core minions are card IDs resolved against the loaded pool on every frame, so
// the page shows current cards and quietly drops those that left the tavern.

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compendium/domain.h"
#include "compendium/filtering.h"
#include "data/records.h"

namespace mirkle {

// "S", "A" or "B".
using CompTier = std::string;
// "easy", "medium" or "hard".
using CompDifficulty = std::string;

// One catalogue entry.
struct Comp {
  std::string id;      // lower-case words joined by hyphens; key of the text files
  std::string nameEn;  // last fallback of the name, and always shown beside it
  CompTier tier;
  CompDifficulty difficulty;
  std::string tag;                // a raceTable key, or "MENAGERIE" for a mixed-tribe comp
  std::string iconID;             // the card that represents the comp
  std::vector<std::string> core;  // core minion card IDs in display order

  // The display name in the comp text language of `interfaceLanguage` (see compLang), else the
  // Chinese one, else nameEn.
  std::string name(std::string_view interfaceLanguage) const;
  // The description, with the same fallback except that there is no last one ("" then).
  std::string desc(std::string_view interfaceLanguage) const;
  // The same in the current interface language.
  std::string name() const;
  std::string desc() const;
};

// The catalogue; its order is also the order within each tier on the page.
std::span<const Comp> compTable();

// The order of the tier sections and tier segments.
inline constexpr std::array<std::string_view, 3> compTierOrder = {"S", "A", "B"};
// The difficulties in select order (positions 1 to 3 of lineupDifficultyLabels).
inline constexpr std::array<std::string_view, 3> compDifficultyOrder = {"easy", "medium", "hard"};

// --- Texts ---------------------------------------------------------------------------------

// The text of one comp in one language (file keys "name" and "desc").
struct CompText {
  std::string Name;
  std::string Desc;
  bool operator==(const CompText&) const = default;
};
using CompTextMap = std::map<std::string, CompText, std::less<>>;  // comp id → text

// The language of the comp texts for an interface language: "en" and "ja" as they are,
// "zh-Hans" for anything else.
std::string compLang(std::string_view interfaceLanguage);
// The same for the current interface language.
std::string compLang();

// A comps text file: one JSON object from comp id to {"name", "desc"}; other keys are ignored.
// None when the text is not such an object.
std::optional<CompTextMap> decodeCompTexts(std::string_view json);

// The built-in file "comps/<lang>.json", decoded; none when there is no such file or it does not
// decode. Nothing is logged.
std::optional<CompTextMap> loadCompTextFile(std::string_view lang);

// The texts of `lang`, loaded on first use and kept for the run (a missing or empty file falls
// back to the Chinese one; the result may be empty). Safe from any thread; the reference stays
// valid for the whole run.
const CompTextMap& compTextsFor(std::string_view lang);

// --- Labels, tags and select options --------------------------------------------------------

// "Easy", "Medium", "Hard" in `language`; any other value unchanged.
std::string compDifficultyLabel(std::string_view difficulty, std::string_view language);

// The tag descriptor of mixed-tribe comps.
const RaceMeta& menagerieTag();

// The descriptor shown for a comp's tag: menagerieTag() or raceByKey(tag).
RaceMeta compTagDescriptor(std::string_view tag);

// The tags the catalogue uses: raceTable entries in table order, then menagerieTag().
std::vector<RaceMeta> offeredCompTags();

// "Tribe" (empty value, transparent) then one option per descriptor.
std::vector<ColorSelectOption> compTagOptions(std::span<const RaceMeta> tags,
                                              std::string_view language);

// "Difficulty", "Easy", "Medium", "Hard"; position 0 stands for every difficulty.
std::vector<std::string> compDifficultyLabels(std::string_view language);

// --- Filtering -----------------------------------------------------------------------------

// The comps page's filter; in memory only, empty at every launch.
struct CompsFilter {
  CompTier tier{};              // "" for every tier
  std::string tag{};            // "" for every tag
  CompDifficulty difficulty{};  // "" for every difficulty
  std::string search{};         // the raw text of the search field
  bool playedByMe = false;      // only the comps the user has finished with
  bool operator==(const CompsFilter&) const = default;
};

// True when any field is not empty (a search of only spaces counts) or playedByMe is set.
bool compsFilterActive(const CompsFilter& filter);

// Empties every field.
void resetCompsFilter(CompsFilter& filter);

// Whether `query` (already trimmed and lower-cased) is in the lower-cased display name, English
// name or name of one of `minions`. Descriptions, ids and card IDs are not searched.
bool compMatches(std::span<const Minion* const> minions, std::string_view query, const Comp& c,
                 std::string_view language);

// A comp prepared for display; pointers go into the pool it was built from.
struct CompEntry {
  const Comp* comp = nullptr;
  std::vector<const Minion*> minions;  // core cards found in the pool, in core order
  const Minion* icon = nullptr;        // iconID if in the pool, else minions.front()
};

// The comps to show, in catalogue order: those matching the tier, tag and difficulty filters,
// with at least one core card in `pool`, matching the search and, with playedByMe, among
// `played` (comp ids).
std::vector<CompEntry> compEntries(std::span<const Minion> pool, const CompsFilter& filter,
                                   std::string_view language,
                                   std::span<const std::string> played = {});

// The entries of one tier, in lineupEntries order.
struct CompSection {
  std::string_view tier;
  std::vector<const CompEntry*> entries;
};

// One section per tier of compTierOrder that has entries.
std::vector<CompSection> compSections(std::span<const CompEntry> entries);

// --- Badge styles --------------------------------------------------------------------------

// Text colours for the light and dark themes; background and border are the base colour with
// the alpha of the tier table.
struct CompTierStyle {
  std::string_view tier;
  Rgba textLight;
  Rgba textDark;
  Rgba bg;
  Rgba border;
};

struct CompDifficultyStyle {
  std::string_view difficulty;
  Rgba textLight;
  Rgba textDark;
  Rgba border;
};

std::span<const CompTierStyle> compTierStyles();
std::span<const CompDifficultyStyle> compDifficultyStyles();
// The style of a tier or difficulty, or null for an unknown value.
const CompTierStyle* compTierStyleFor(std::string_view tier);
const CompDifficultyStyle* compDifficultyStyleFor(std::string_view difficulty);

// --- Glyphs --------------------------------------------------------------------------------

// Every code point of the built-in comp texts shown in `interfaceLanguage` (their fallbacks
// included) and of the English names, sorted, each once.
std::vector<char32_t> compTextCodePoints(std::string_view interfaceLanguage);

}  // namespace mirkle

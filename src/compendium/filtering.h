#pragma once

// The model behind the compendium page: the loaded card lists, keeping the filter valid for
// them, the filtered card list, the option lists of the toolbar selects, the rows of the
// virtual card grid and the grid geometry. Everything here is a pure function of its
// arguments, meant to be called on the UI thread every frame; nothing is cached between frames
// except what the caller keeps (the card lists and the last grid width).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "compendium/domain.h"
#include "data/records.h"
#include "settings/settings.h"

namespace mirkle {

// The card data of the last pool refresh. Each list is empty when its read failed, and the
// failure is kept beside it (OK when the read succeeded). Besides the lists it keeps each
// card's lower-cased name and ID for the search, so that typing does not case-map the whole
// pool on every frame; build it with makeCardLists, and call rebuildSearchKeys after changing a
// list in place.
struct CardLists {
  std::vector<Minion> pool;
  std::vector<Spell> spells;
  std::vector<Hero> heroes;
  HeroArchive heroArchive;
  // Minions of recorded boards that are not in the pool (earlier seasons, tokens).
  std::vector<Minion> boardMinions;
  // Every minion card of every locale's card list by its tribes: what names a recorded board.
  std::vector<TribeGroup> boardTribes;
  absl::Status poolErr;
  absl::Status spellErr;
  absl::Status heroErr;

  struct SearchKey {
    std::string name;  // lowerForSearch(Name)
    std::string id;    // lowerForSearch(ID)
  };
  std::vector<SearchKey> poolKeys;
  std::vector<SearchKey> spellKeys;
  std::vector<SearchKey> heroKeys;
};

// What a pool refresh stores from the three reads and the archive read: a failed read leaves
// its list empty and keeps its error; an archive without heroes is not stored.
CardLists makeCardLists(absl::StatusOr<std::vector<Minion>> pool,
                        absl::StatusOr<std::vector<Spell>> spells,
                        absl::StatusOr<std::vector<Hero>> heroes, HeroArchive archive,
                        std::vector<Minion> boardMinions = {},
                        std::vector<TribeGroup> boardTribes = {});

void rebuildSearchKeys(CardLists& lists);

// --- Text for the search -------------------------------------------------------------------

// `text` lower-cased with the Unicode case mapping (language-neutral). Invalid UTF-8 becomes
// U+FFFD.
std::string lowerForSearch(std::string_view text);

// The search as it is matched: `search` without leading and trailing Unicode white space,
// lower-cased.
std::string searchQuery(std::string_view search);

// --- Tribes and keywords of the pool -------------------------------------------------------

// A minion's tribes: its Races, or its single Race when Races is empty, or none.
std::span<const std::string> minionTribes(const Minion& minion);

// The raceTable entries occurring in the pool in table order, then neutralRace() when some
// minion has no tribe. Tribe keys outside raceTable are not offered.
std::vector<RaceMeta> availableRaces(std::span<const Minion> pool);

// The mechanicTable entries whose key some pool minion has, in table order.
std::vector<MechanicMeta> availableMechanics(std::span<const Minion> pool);

// The descriptors of a minion's tribes (raceByKey each), or neutralRace() alone.
std::vector<RaceMeta> raceBadges(const Minion& minion);

// --- The filter ----------------------------------------------------------------------------

// The filter at first start and after clearing everything: minions, solo, every tier, tribe
// and keyword.
inline FilterState defaultFilterState() { return FilterState{}; }

// The filter after "reset": tier, tribe and keyword cleared, view and mode kept. (The caller
// also empties the search text.)
FilterState resetFilterState(const FilterState& current);

// Clears a tribe or keyword filter that `pool` no longer offers. An empty pool changes
// nothing, and neutralRaceValue is never cleared. Returns whether a value was cleared; the
// caller then persists the filter and saves the settings.
bool sanitizeFilters(FilterState& filters, std::span<const Minion> pool);

// True when a tier, tribe or keyword is set or the raw search text is not empty (spaces count).
bool hasActiveFilter(const FilterState& filters, std::string_view search);

// --- Filtered cards ------------------------------------------------------------------------

// One card as the compendium lists it. Exactly one of minion, spell and hero is set; every
// member points into the cardLists it came from and is valid until those lists change.
struct CardRef {
  std::string_view id{};
  std::string_view name{};
  std::string_view text{};
  int64_t techLevel = 0;  // 0 for heroes
  bool duosOnly = false;
  std::span<const std::string> mechanics{};  // empty for heroes
  const Minion* minion = nullptr;
  const Spell* spell = nullptr;
  const Hero* hero = nullptr;
};

CardRef minionRef(const Minion& minion);
CardRef spellRef(const Spell& spell);
CardRef heroRef(const Hero& hero);

// The cards of filters.view ("heroes", "spells", anything else is minions) that pass the mode,
// tier, tribe and keyword tests that apply to that view and match the search (the lower-cased
// name or ID contains searchQuery(search)), in list order.
std::vector<CardRef> filteredCards(const CardLists& lists, const FilterState& filters,
                                   std::string_view search);
// The same into `out` (cleared first), reusing its storage from frame to frame.
void filteredCards(const CardLists& lists, const FilterState& filters, std::string_view search,
                   std::vector<CardRef>& out);

// --- Select option lists -------------------------------------------------------------------

// One option of a coloured select.
struct ColorSelectOption {
  std::string value;
  std::string label;
  Rgba color;
  bool operator==(const ColorSelectOption&) const = default;
};

// "Tier" then "Tier 1" … "Tier 7"; position i stands for tier i (0 for every tier).
std::vector<std::string> tierSelectLabels(std::string_view language);

// "Tribe" (empty value, transparent) then one option per descriptor; the descriptor with the
// empty key gets the value neutralRaceValue.
std::vector<ColorSelectOption> raceSelectOptions(std::span<const RaceMeta> races,
                                                 std::string_view language);

// "Keyword" then each entry's label; position 0 stands for the empty key, position i for the
// key of entry i - 1 of `entries`.
std::vector<std::string> mechanicSelectLabels(std::span<const MechanicMeta> entries,
                                              std::string_view language);

// --- The card grid -------------------------------------------------------------------------

// A run of filtered cards of one tier.
struct CardSection {
  int64_t tier = 0;
  std::span<const CardRef> cards{};
};

// Cuts `cards` into runs of equal techLevel, in order.
std::vector<CardSection> cardSections(std::span<const CardRef> cards);

// One row of the virtual card grid: a tier header or up to `cols` cards. `cards` points into
// the list the rows were built from, which must outlive them.
struct CardListRow {
  bool header = false;
  int64_t tier = 0;
  int count = 0;  // cards of the section; header rows only
  int row = 0;    // index of this card row within its section; card rows only
  std::span<const CardRef> cards{};
  std::string key{};    // "t3" for a header, "t3r0" for a card row, "hero0" in the hero grid
  std::string label{};  // "3🌟" for a header, else the card names joined by spaces
};

// The rows of the minion or spell grid: per section a header, then card rows of `cols` cards
// (values below 1 count as 1).
std::vector<CardListRow> cardGridRows(std::span<const CardRef> cards, int cols);

// The rows of the hero grid: no sections, `cols` heroes per row, keyed "hero<i>".
std::vector<CardListRow> heroGridRows(std::span<const CardRef> cards, int cols);

// --- Grid geometry -------------------------------------------------------------------------

// Columns of the grid on a page `pageWidth` wide (the window beside the sidebar). At least 1.
int compendiumCols(float pageWidth);

// Whether the window width equals the one seen by the last grid build (`gridWinW`), which is
// updated. False on the first build after a resize, so cards glide only after filter changes.
bool canAnimateReflow(float windowWidth, float& gridWinW);

// --- Glyphs --------------------------------------------------------------------------------

// Every code point the compendium can show from `lists`: names and texts of minions, spells,
// heroes, hero powers and archive heroes, raw tribe keys, plus the characters the model adds
// (digits, the star and the middle dot). Sorted, each once.
std::vector<char32_t> cardDataCodePoints(const CardLists& lists);

}  // namespace mirkle

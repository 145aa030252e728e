#include "compendium/filtering.h"

#include <algorithm>
#include <utility>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "compendium/utf8.h"
#include "locales/catalog.h"

namespace mirkle {

namespace {

// The cast matters where char is signed: the byte 0xE3 would be negative there and pass the
// comparison. Empty text counts as ASCII.
bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// toUTF8String appends to its argument, so the result starts from a fresh string.
std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Case-insensitive containment on prepared keys: `key` is already lower-cased.
bool matchesQuery(std::string_view query, std::string_view lowerName, std::string_view lowerID) {
  // Name and ID are searched separately, so a query cannot match across the end of one and the
  // start of the other.
  return query.empty() || lowerName.find(query) != std::string_view::npos ||
         lowerID.find(query) != std::string_view::npos;
}

// Lower-cased keys of a card, from the prepared ones when they belong to this list.
template <typename Card>
bool cardMatches(std::string_view query, const std::vector<Card>& list,
                 const std::vector<CardLists::SearchKey>& keys, size_t index) {
  if (query.empty()) return true;
  if (keys.size() == list.size()) {
    return matchesQuery(query, keys[index].name, keys[index].id);
  }
  return matchesQuery(query, lowerForSearch(list[index].Name), lowerForSearch(list[index].ID));
}

bool passesMode(const FilterState& filters, bool duosOnly) {
  return filters.mode == "duos" || !duosOnly;
}

bool passesTier(const FilterState& filters, int64_t techLevel) {
  return filters.tier == 0 || techLevel == filters.tier;
}

bool passesTribe(const FilterState& filters, const Minion& minion) {
  if (filters.race.empty()) return true;
  std::span<const std::string> tribes = minionTribes(minion);
  if (filters.race == neutralRaceValue) return tribes.empty();
  return std::any_of(tribes.begin(), tribes.end(), [&](const std::string& tribe) {
    return tribe == filters.race || tribe == "ALL";
  });
}

bool passesMechanic(const FilterState& filters, const Minion& minion) {
  if (filters.mechanic.empty()) return true;
  return std::find(minion.Mechanics.begin(), minion.Mechanics.end(), filters.mechanic) !=
         minion.Mechanics.end();
}

template <typename Card>
std::vector<CardLists::SearchKey> searchKeysOf(const std::vector<Card>& cards) {
  std::vector<CardLists::SearchKey> keys;
  keys.reserve(cards.size());
  for (const Card& card : cards)
    keys.push_back({lowerForSearch(card.Name), lowerForSearch(card.ID)});
  return keys;
}

std::string joinNames(std::span<const CardRef> cards) {
  std::string label;
  for (const CardRef& card : cards) {
    if (!label.empty()) label += ' ';
    label.append(card.name);
  }
  return label;
}

}  // namespace

// --- Card lists ----------------------------------------------------------------------------

CardLists makeCardLists(absl::StatusOr<std::vector<Minion>> pool,
                        absl::StatusOr<std::vector<Spell>> spells,
                        absl::StatusOr<std::vector<Hero>> heroes, HeroArchive archive,
                        std::vector<Minion> boardMinions, std::vector<TribeGroup> boardTribes) {
  CardLists lists;
  if (pool.ok()) {
    lists.pool = std::move(*pool);
  } else {
    lists.poolErr = pool.status();
  }
  if (spells.ok()) {
    lists.spells = std::move(*spells);
  } else {
    lists.spellErr = spells.status();
  }
  if (heroes.ok()) {
    lists.heroes = std::move(*heroes);
  } else {
    lists.heroErr = heroes.status();
  }
  if (!archive.Heroes.empty()) lists.heroArchive = std::move(archive);
  lists.boardMinions = std::move(boardMinions);
  lists.boardTribes = std::move(boardTribes);
  rebuildSearchKeys(lists);
  return lists;
}

void rebuildSearchKeys(CardLists& lists) {
  lists.poolKeys = searchKeysOf(lists.pool);
  lists.spellKeys = searchKeysOf(lists.spells);
  lists.heroKeys = searchKeysOf(lists.heroes);
}

// --- Search text ---------------------------------------------------------------------------

std::string lowerForSearch(std::string_view text) {
  // Most IDs and English names are ASCII, where the Unicode mapping is the ASCII one.
  if (isAscii(text)) {
    // Works byte by byte, which is valid because each character is a single byte here.
    std::string out(text);
    for (char& c : out) {
      // The explicit range keeps the result independent of the C locale, which tolower would
      // consult. 'Q' (81) becomes 81 - 65 + 97 = 113, 'q'.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the keys the same for every user; under Turkish rules "I" would become a
  // dotless i and no longer match an English name.
  unicode.toLower(icu::Locale::getRoot());
  return toUtf8(unicode);
}

// Trims on the UTF-16 form, with start and end as code unit indexes, then applies the same
// root-locale mapping as lowerForSearch so that query and keys are comparable.
std::string searchQuery(std::string_view search) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(search.data(), static_cast<int32_t>(search.size())));
  int32_t start = 0;
  int32_t end = unicode.length();
  while (start < end) {
    const UChar32 c = unicode.char32At(start);
    if (!u_isUWhiteSpace(c)) break;
    // A code point takes one or two UTF-16 units, so the index moves by its real length.
    start += U16_LENGTH(c);
  }
  // For text made only of white space the first loop has already brought start up to end, so this
  // one does not run and the query is empty, which matches every card.
  while (end > start) {
    // The unit at end - 1 may be the second half of a surrogate pair; char32At returns the whole
    // code point from either half.
    const UChar32 c = unicode.char32At(end - 1);
    if (!u_isUWhiteSpace(c)) break;
    end -= U16_LENGTH(c);
  }
  icu::UnicodeString trimmed(unicode, start, end - start);
  trimmed.toLower(icu::Locale::getRoot());
  return toUtf8(trimmed);
}

// --- Tribes and keywords -------------------------------------------------------------------

std::span<const std::string> minionTribes(const Minion& minion) {
  // The result is a view into the minion, so the minion must outlive it.
  if (!minion.Races.empty()) return minion.Races;
  // Presents the single Race as a span of one element, without building a vector, so callers can
  // loop over both forms alike.
  if (!minion.Race.empty()) return {&minion.Race, 1};
  return {};
}

std::vector<RaceMeta> availableRaces(std::span<const Minion> pool) {
  std::span<const RaceMeta> table = raceTable();
  std::vector<bool> present(table.size(), false);
  bool someNeutral = false;
  for (const Minion& minion : pool) {
    std::span<const std::string> tribes = minionTribes(minion);
    if (tribes.empty()) someNeutral = true;
    for (const std::string& tribe : tribes) {
      for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].key == tribe) {
          present[i] = true;
          break;
        }
      }
    }
  }
  std::vector<RaceMeta> out;
  for (size_t i = 0; i < table.size(); ++i) {
    if (present[i]) out.push_back(table[i]);
  }
  if (someNeutral) out.push_back(neutralRace());
  return out;
}

std::vector<MechanicMeta> availableMechanics(std::span<const Minion> pool) {
  std::span<const MechanicMeta> table = mechanicTable();
  std::vector<bool> present(table.size(), false);
  for (const Minion& minion : pool) {
    for (const std::string& key : minion.Mechanics) {
      for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].key == key) {
          present[i] = true;
          break;
        }
      }
    }
  }
  std::vector<MechanicMeta> out;
  for (size_t i = 0; i < table.size(); ++i) {
    if (present[i]) out.push_back(table[i]);
  }
  return out;
}

std::vector<RaceMeta> raceBadges(const Minion& minion) {
  std::span<const std::string> tribes = minionTribes(minion);
  if (tribes.empty()) return {neutralRace()};
  std::vector<RaceMeta> out;
  out.reserve(tribes.size());
  for (const std::string& tribe : tribes) out.push_back(raceByKey(tribe));
  return out;
}

// --- Filter --------------------------------------------------------------------------------

FilterState resetFilterState(const FilterState& current) {
  FilterState reset;
  reset.view = current.view;
  reset.mode = current.mode;
  return reset;
}

bool sanitizeFilters(FilterState& filters, std::span<const Minion> pool) {
  // Without a pool there is nothing to check against: a stored filter waits for one.
  if (pool.empty()) return false;
  bool changed = false;
  if (!filters.race.empty() && filters.race != neutralRaceValue) {
    std::vector<RaceMeta> offered = availableRaces(pool);
    const bool found = std::any_of(offered.begin(), offered.end(),
                                   [&](const RaceMeta& race) { return race.key == filters.race; });
    if (!found) {
      filters.race.clear();
      changed = true;
    }
  }
  if (!filters.mechanic.empty()) {
    std::vector<MechanicMeta> offered = availableMechanics(pool);
    const bool found = std::any_of(offered.begin(), offered.end(), [&](const MechanicMeta& m) {
      return m.key == filters.mechanic;
    });
    if (!found) {
      filters.mechanic.clear();
      changed = true;
    }
  }
  return changed;
}

bool hasActiveFilter(const FilterState& filters, std::string_view search) {
  return filters.tier != 0 || !filters.race.empty() || !filters.mechanic.empty() || !search.empty();
}

// --- Filtered cards ------------------------------------------------------------------------

CardRef minionRef(const Minion& minion) {
  return CardRef{.id = minion.ID,
                 .name = minion.Name,
                 .text = minion.Text,
                 .techLevel = minion.TechLevel,
                 .duosOnly = minion.DuosOnly,
                 .mechanics = minion.Mechanics,
                 .minion = &minion};
}

CardRef spellRef(const Spell& spell) {
  return CardRef{.id = spell.ID,
                 .name = spell.Name,
                 .text = spell.Text,
                 .techLevel = spell.TechLevel,
                 .duosOnly = spell.DuosOnly,
                 .mechanics = spell.Mechanics,
                 .spell = &spell};
}

CardRef heroRef(const Hero& hero) {
  return CardRef{.id = hero.ID,
                 .name = hero.Name,
                 .text = hero.Text,
                 .duosOnly = hero.DuosOnly,
                 .hero = &hero};
}

std::vector<CardRef> filteredCards(const CardLists& lists, const FilterState& filters,
                                   std::string_view search) {
  std::vector<CardRef> out;
  filteredCards(lists, filters, search, out);
  return out;
}

void filteredCards(const CardLists& lists, const FilterState& filters, std::string_view search,
                   std::vector<CardRef>& out) {
  out.clear();
  const std::string query = search.empty() ? std::string() : searchQuery(search);
  if (filters.view == "heroes") {
    for (size_t i = 0; i < lists.heroes.size(); ++i) {
      const Hero& hero = lists.heroes[i];
      if (!passesMode(filters, hero.DuosOnly)) continue;
      if (!cardMatches(query, lists.heroes, lists.heroKeys, i)) continue;
      out.push_back(heroRef(hero));
    }
    return;
  }
  if (filters.view == "spells") {
    for (size_t i = 0; i < lists.spells.size(); ++i) {
      const Spell& spell = lists.spells[i];
      if (!passesMode(filters, spell.DuosOnly) || !passesTier(filters, spell.TechLevel)) continue;
      if (!cardMatches(query, lists.spells, lists.spellKeys, i)) continue;
      out.push_back(spellRef(spell));
    }
    return;
  }
  for (size_t i = 0; i < lists.pool.size(); ++i) {
    const Minion& minion = lists.pool[i];
    if (!passesMode(filters, minion.DuosOnly) || !passesTier(filters, minion.TechLevel) ||
        !passesTribe(filters, minion) || !passesMechanic(filters, minion)) {
      continue;
    }
    if (!cardMatches(query, lists.pool, lists.poolKeys, i)) continue;
    out.push_back(minionRef(minion));
  }
}

// --- Select option lists -------------------------------------------------------------------

std::vector<std::string> tierSelectLabels(std::string_view language) {
  std::vector<std::string> labels;
  // One label for all tiers plus seven single tiers.
  labels.reserve(8);
  labels.push_back(locales::formatMessage(language, "tierAll"));
  for (int64_t tier = 1; tier <= 7; ++tier) {
    labels.push_back(locales::formatMessage(language, "tierN", {{"tier", tier}}));
  }
  return labels;
}

std::vector<ColorSelectOption> raceSelectOptions(std::span<const RaceMeta> races,
                                                 std::string_view language) {
  std::vector<ColorSelectOption> options;
  options.reserve(races.size() + 1);
  options.push_back({"", locales::formatMessage(language, "tribeAll"), Rgba{}});
  for (const RaceMeta& race : races) {
    options.push_back(
        {race.key.empty() ? neutralRaceValue : race.key, race.label(language), race.color});
  }
  return options;
}

std::vector<std::string> mechanicSelectLabels(std::span<const MechanicMeta> entries,
                                              std::string_view language) {
  std::vector<std::string> labels;
  labels.reserve(entries.size() + 1);
  labels.push_back(locales::formatMessage(language, "keywordAll"));
  for (const MechanicMeta& entry : entries) labels.push_back(entry.label(language));
  return labels;
}

// --- Grid ----------------------------------------------------------------------------------

std::vector<CardSection> cardSections(std::span<const CardRef> cards) {
  std::vector<CardSection> sections;
  size_t start = 0;
  for (size_t i = 1; i <= cards.size(); ++i) {
    if (i == cards.size() || cards[i].techLevel != cards[start].techLevel) {
      sections.push_back({cards[start].techLevel, cards.subspan(start, i - start)});
      start = i;
    }
  }
  return sections;
}

std::vector<CardListRow> cardGridRows(std::span<const CardRef> cards, int cols) {
  const size_t perRow = static_cast<size_t>(std::max(cols, 1));
  std::vector<CardListRow> rows;
  for (const CardSection& section : cardSections(cards)) {
    const std::string tier = std::to_string(section.tier);
    CardListRow header;
    header.header = true;
    header.tier = section.tier;
    header.count = static_cast<int>(section.cards.size());
    header.key = "t" + tier;
    header.label = tier + "\U0001F31F";
    rows.push_back(std::move(header));
    int index = 0;
    for (size_t start = 0; start < section.cards.size(); start += perRow, ++index) {
      CardListRow row;
      row.tier = section.tier;
      row.row = index;
      row.cards = section.cards.subspan(start, std::min(perRow, section.cards.size() - start));
      row.key = "t" + tier + "r" + std::to_string(index);
      row.label = joinNames(row.cards);
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

std::vector<CardListRow> heroGridRows(std::span<const CardRef> cards, int cols) {
  const size_t perRow = static_cast<size_t>(std::max(cols, 1));
  std::vector<CardListRow> rows;
  rows.reserve((cards.size() + perRow - 1) / perRow);
  int index = 0;
  for (size_t start = 0; start < cards.size(); start += perRow, ++index) {
    CardListRow row;
    row.row = index;
    row.cards = cards.subspan(start, std::min(perRow, cards.size() - start));
    row.key = "hero" + std::to_string(index);
    row.label = joinNames(row.cards);
    rows.push_back(std::move(row));
  }
  return rows;
}

// --- Geometry ------------------------------------------------------------------------------

int compendiumCols(float pageWidth) {
  // 56: the grid's inner space left and right; 124: one column with its 12-point gap; +12: the
  // last column has no gap after it.
  const float cols = (pageWidth - 56 + 12) / 124;
  return std::max(1, static_cast<int>(cols));
}

bool canAnimateReflow(float windowWidth, float& gridWinW) {
  // Compared before the stored width is overwritten. Call it once per grid build: a second call
  // with the same width returns true even right after a resize.
  const bool same = windowWidth == gridWinW;
  gridWinW = windowWidth;
  return same;
}

// --- Glyphs --------------------------------------------------------------------------------

std::vector<char32_t> cardDataCodePoints(const CardLists& lists) {
  std::vector<char32_t> points;
  for (const Minion& minion : lists.pool) {
    appendCodePoints(minion.Name, points);
    appendCodePoints(minion.Text, points);
    for (const std::string& tribe : minionTribes(minion)) appendCodePoints(tribe, points);
  }
  for (const Spell& spell : lists.spells) {
    appendCodePoints(spell.Name, points);
    appendCodePoints(spell.Text, points);
    for (const std::string& tribe : spell.Races) appendCodePoints(tribe, points);
  }
  for (const Hero& hero : lists.heroes) {
    appendCodePoints(hero.Name, points);
    appendCodePoints(hero.Text, points);
    for (const std::string& tribe : hero.Races) appendCodePoints(tribe, points);
    if (hero.HeroPower) {
      appendCodePoints(hero.HeroPower->Name, points);
      appendCodePoints(hero.HeroPower->Text, points);
    }
  }
  for (const Hero& hero : lists.heroArchive.Heroes) appendCodePoints(hero.Name, points);
  for (const Minion& minion : lists.boardMinions) {
    appendCodePoints(minion.Name, points);
    appendCodePoints(minion.Text, points);
  }
  appendCodePoints("0123456789 \u00B7\U0001F31F", points);
  sortUniqueCodePoints(points);
  return points;
}

}  // namespace mirkle

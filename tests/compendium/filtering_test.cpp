#include "compendium/filtering.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/trim.h"
#include "locales/apperr.h"
#include "locales/catalog.h"
#include "platform/atomic_file.h"
#include "support/fixtures.h"

namespace mirkle {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Passed to the skip macro as well as to sharedFixturePath, so the presence check and the read
// name the same file.
constexpr char kCardsFixture[] = "cards/cards.bg-real.enUS.json";

// The real card list of the fixtures, trimmed once for the whole program.
const CardLists& realLists() {
  static const CardLists lists = [] {
    auto bytes = readFile(test_support::sharedFixturePath(kCardsFixture), 64 << 20);
    EXPECT_TRUE(bytes.ok()) << bytes.status();
    auto package = trimPackage(bytes.ok() ? *bytes : std::string());
    EXPECT_TRUE(package.ok()) << package.status();
    if (!package.ok()) return CardLists{};
    return makeCardLists(std::move(package->pool), std::move(package->spells),
                         std::move(package->heroes), HeroArchive{});
  }();
  return lists;
}

// Builds a minion from the fields that the filters read. Without a name the ID doubles as the
// name, so tests on labels and searches can rely on it.
Minion minion(std::string id, int64_t tier, std::vector<std::string> races = {},
              std::vector<std::string> mechanics = {}, std::string name = "") {
  Minion m;
  m.ID = std::move(id);
  // Reads m.ID, not id: the parameter was moved from on the line above and its content is no
  // longer specified.
  m.Name = name.empty() ? m.ID : std::move(name);
  m.TechLevel = tier;
  m.Races = std::move(races);
  // Race repeats the first entry of Races, so {"DRAENEI", "BEAST"} gives Race "DRAENEI". With no
  // races both fields stay empty, which is what makes a minion neutral.
  if (!m.Races.empty()) m.Race = m.Races.front();
  m.Mechanics = std::move(mechanics);
  return m;
}

CardLists listsOf(std::vector<Minion> pool, std::vector<Spell> spells = {},
                  std::vector<Hero> heroes = {}) {
  return makeCardLists(std::move(pool), std::move(spells), std::move(heroes), HeroArchive{});
}

std::vector<std::string> idsOf(const std::vector<CardRef>& cards) {
  std::vector<std::string> ids;
  for (const CardRef& card : cards) ids.emplace_back(card.id);
  return ids;
}

std::vector<std::string> keysOf(const std::vector<RaceMeta>& races) {
  std::vector<std::string> keys;
  for (const RaceMeta& race : races) keys.push_back(race.key);
  return keys;
}

FilterState minionsFilter(std::string mode = "solo") {
  FilterState f;
  f.mode = std::move(mode);
  return f;
}

// --- Search --------------------------------------------------------------------------------

TEST(FilteredCards, SearchTrimsAndIgnoresCaseOfIdFragment) {
  MIRKLE_SKIP_WITHOUT_SHARED_FIXTURE(kCardsFixture);
  const CardLists& lists = realLists();
  ASSERT_EQ(lists.pool.size(), 260u);
  auto found = filteredCards(lists, minionsFilter("duos"), "  BGS_0 \t");
  // Every pool ID containing the fragment in any case, in pool order.
  std::vector<std::string> expected;
  for (const Minion& m : lists.pool) {
    if (lowerForSearch(m.ID).find("bgs_0") != std::string::npos) expected.push_back(m.ID);
  }
  EXPECT_EQ(expected.size(), 12u);
  EXPECT_EQ(idsOf(found), expected);
  // Found by its ID although the name does not hold the fragment.
  EXPECT_THAT(idsOf(found), ::testing::Contains("BGS_004"));
}

TEST(FilteredCards, SearchMatchesNamesWithUnicodeCaseAndWhiteSpace) {
  CardLists lists = listsOf({minion("X_1", 1, {}, {}, "ÄRGERLICHER Ölschlamm"),
                             minion("X_2", 1, {}, {}, "鱼人领军"), minion("X_3", 1)});
  // U+3000 and a no-break space around the query are trimmed; Ä and Ö fold to ä and ö.
  EXPECT_THAT(idsOf(filteredCards(lists, minionsFilter(), "\u3000ärgerlicher öl\u00A0")),
              ElementsAre("X_1"));
  EXPECT_THAT(idsOf(filteredCards(lists, minionsFilter(), "领军")), ElementsAre("X_2"));
  EXPECT_THAT(idsOf(filteredCards(lists, minionsFilter(), "x_3")), ElementsAre("X_3"));
  // Only spaces: nothing to match, every card is listed (but the filter counts as active).
  EXPECT_EQ(filteredCards(lists, minionsFilter(), "   ").size(), 3u);
  EXPECT_TRUE(hasActiveFilter(minionsFilter(), "   "));
}

TEST(FilteredCards, ListsChangedInPlaceAreStillSearchedCorrectly) {
  CardLists lists = listsOf({minion("A_1", 1)});
  lists.pool.push_back(minion("B_2", 1, {}, {}, "Brand New"));
  EXPECT_THAT(idsOf(filteredCards(lists, minionsFilter(), "brand")), ElementsAre("B_2"));
}

// --- Mode, tier, tribe, keyword ------------------------------------------------------------

TEST(FilteredCards, SoloHidesDuosOnlyCardsInEveryView) {
  MIRKLE_SKIP_WITHOUT_SHARED_FIXTURE(kCardsFixture);
  const CardLists& lists = realLists();
  struct Case {
    std::string view;
    size_t solo;
    size_t duos;
  };
  // The fixture holds 29 duos-only minions, 4 spells and 5 heroes.
  for (const Case& c :
       {Case{"minions", 231, 260}, Case{"spells", 54, 58}, Case{"heroes", 106, 111}}) {
    FilterState f;
    f.view = c.view;
    auto solo = filteredCards(lists, f, "");
    EXPECT_EQ(solo.size(), c.solo) << c.view;
    EXPECT_TRUE(
        std::none_of(solo.begin(), solo.end(), [](const CardRef& r) { return r.duosOnly; }));
    f.mode = "duos";
    EXPECT_EQ(filteredCards(lists, f, "").size(), c.duos) << c.view;
  }
}

TEST(FilteredCards, TribeFilterIncludesAllAndNeutralMeansNoTribe) {
  MIRKLE_SKIP_WITHOUT_SHARED_FIXTURE(kCardsFixture);
  const CardLists& lists = realLists();
  FilterState f = minionsFilter("duos");
  f.race = "DEMON";
  auto demons = filteredCards(lists, f, "");
  size_t allCount = 0;
  for (const CardRef& card : demons) {
    auto tribes = minionTribes(*card.minion);
    const bool demon = std::find(tribes.begin(), tribes.end(), "DEMON") != tribes.end();
    const bool all = std::find(tribes.begin(), tribes.end(), "ALL") != tribes.end();
    EXPECT_TRUE(demon || all) << card.id;
    if (all) ++allCount;
  }
  EXPECT_EQ(allCount, 5u);
  EXPECT_EQ(demons.size(), 24u + 5u);

  f.race = "ALL";
  EXPECT_EQ(filteredCards(lists, f, "").size(), 5u);

  f.race = neutralRaceValue;
  auto neutral = filteredCards(lists, f, "");
  EXPECT_EQ(neutral.size(), 34u);
  for (const CardRef& card : neutral) {
    EXPECT_TRUE(card.minion->Races.empty() && card.minion->Race.empty()) << card.id;
  }
}

TEST(FilteredCards, MinionWithOnlyRaceCountsEverywhere) {
  Minion murloc = minion("M_1", 2);
  murloc.Race = "MURLOC";  // Races left empty
  CardLists lists = listsOf({murloc, minion("N_1", 1)});
  FilterState f = minionsFilter();
  f.race = "MURLOC";
  EXPECT_THAT(idsOf(filteredCards(lists, f, "")), ElementsAre("M_1"));
  f.race = neutralRaceValue;
  EXPECT_THAT(idsOf(filteredCards(lists, f, "")), ElementsAre("N_1"));
  EXPECT_THAT(keysOf(availableRaces(lists.pool)), ElementsAre("MURLOC", ""));
  EXPECT_THAT(keysOf(raceBadges(lists.pool[0])), ElementsAre("MURLOC"));
}

TEST(FilteredCards, EachViewAppliesOnlyItsOwnFilters) {
  Spell spell{.ID = "S_1", .Name = "Spell", .TechLevel = 2};
  Hero hero{.ID = "H_1", .Name = "Hero"};
  CardLists lists =
      listsOf({minion("M_1", 2, {"BEAST"}, {"TAUNT"}), minion("M_2", 2)}, {spell}, {hero});
  FilterState f;
  f.tier = 2;
  f.race = "BEAST";
  f.mechanic = "TAUNT";
  EXPECT_THAT(idsOf(filteredCards(lists, f, "")), ElementsAre("M_1"));
  f.view = "spells";  // tribe and keyword ignored, tier applied
  EXPECT_THAT(idsOf(filteredCards(lists, f, "")), ElementsAre("S_1"));
  f.tier = 3;
  EXPECT_THAT(filteredCards(lists, f, ""), IsEmpty());
  f.view = "heroes";  // tier ignored
  auto heroes = filteredCards(lists, f, "");
  ASSERT_EQ(heroes.size(), 1u);
  EXPECT_EQ(heroes[0].hero, &lists.heroes[0]);
  EXPECT_EQ(heroes[0].techLevel, 0);
  EXPECT_TRUE(heroes[0].mechanics.empty());
}

// --- Offered tribes and keywords -----------------------------------------------------------

TEST(AvailableRaces, RealPoolOffersKnownTribesInTableOrderThenNeutral) {
  MIRKLE_SKIP_WITHOUT_SHARED_FIXTURE(kCardsFixture);
  const CardLists& lists = realLists();
  // The pool also holds a DRAENEI minion, a key the table does not know: never offered.
  EXPECT_THAT(keysOf(availableRaces(lists.pool)),
              ElementsAre("BEAST", "MECHANICAL", "DEMON", "MURLOC", "DRAGON", "ELEMENTAL", "PIRATE",
                          "NAGA", "UNDEAD", "QUILBOAR", "ALL", ""));
  std::vector<std::string> mechanics;
  for (const MechanicMeta& m : availableMechanics(lists.pool)) mechanics.emplace_back(m.key);
  // VENOMOUS occurs but is not in the table; LIFESTEAL is in the table but not in the pool.
  EXPECT_THAT(
      mechanics,
      ElementsAre("BATTLECRY", "DEATHRATTLE", "TAUNT", "DIVINE_SHIELD", "WINDFURY", "REBORN",
                  "MAGNETIC", "AURA", "STEALTH", "POISONOUS", "CHOOSE_ONE", "DISCOVER", "AVENGE",
                  "END_OF_TURN_TRIGGER", "START_OF_COMBAT", "BACON_SPELLCRAFT_ID"));
}

TEST(RaceBadges, OtherTribesAreNamedInGreyAndNoTribeIsNeutral) {
  auto badges = raceBadges(minion("D_1", 1, {"DRAENEI", "BEAST"}));
  ASSERT_EQ(badges.size(), 2u);
  EXPECT_EQ(badges[0].label("en"), "Draenei");
  EXPECT_EQ(badges[0].label("ja"), "ドラナイ");
  EXPECT_EQ(badges[0].color, kNeutralRaceColor);
  EXPECT_EQ(badges[1].label("en"), "Beast");
  EXPECT_EQ(badges[1].color, (Rgba{0x5f, 0x9e, 0x2f, 255}));
  EXPECT_THAT(raceBadges(minion("N_1", 1)), ElementsAre(neutralRace()));
  EXPECT_EQ(neutralRace().label("en"), "Neutral");
  EXPECT_EQ(raceByKey("").label("en"), "");
}

// Every tribe of the game's own tribe map is named in each language as the game names it (its
// strings, GLOBAL_RACE_<key>; the card data says BEAST where the game says PET); keys nobody
// knows are shown as words, never as the key.
TEST(RaceNames, EveryTribeOfTheGameInEveryLanguage) {
  constexpr char kTribes[] = "cards/hsdata-36.2.2.249896/RaceTagMap.xml";
  MIRKLE_SKIP_WITHOUT_SHARED_FIXTURE(kTribes);
  const std::string map = test_support::readFixtureFile(test_support::sharedFixturePath(kTribes));
  std::vector<std::string> keys;
  for (size_t at = map.find("race=\""); at != std::string::npos; at = map.find("race=\"", at)) {
    at += 6;
    keys.push_back(map.substr(at, map.find('"', at) - at));
  }
  ASSERT_GT(keys.size(), 30u);
  for (const auto& [language, locale] :
       {std::pair{"en", "enUS"}, std::pair{"zh-Hans", "zhCN"}, std::pair{"ja", "jaJP"}}) {
    SCOPED_TRACE(language);
    const std::string strings = test_support::readFixtureFile(test_support::sharedFixturePath(
        std::string("cards/hsdata-36.2.2.249896/Strings/") + locale + "/GLOBAL.txt"));
    auto gameName = [&strings](std::string key) {
      if (key == "BEAST") key = "PET";
      const std::string tag = "\nGLOBAL_RACE_" + key + "\t";
      const size_t at = strings.find(tag);
      if (at == std::string::npos) return std::string();
      const size_t from = at + tag.size();
      return strings.substr(from, strings.find_first_of("\t\r\n", from) - from);
    };
    for (const std::string& key : keys) {
      const std::string label = raceByKey(key).label(language);
      EXPECT_NE(label, key);
      EXPECT_FALSE(label.empty()) << key;
      const std::string want = gameName(key);
      if (!want.empty()) {
        EXPECT_EQ(label, want) << key;
      }
    }
  }
  const struct {
    const char* key;
    const char* label;
  } unknown[] = {{"NEW_TRIBE", "New Tribe"}, {"ELF", "Elf"}, {"126", "Other tribe"}};
  for (const auto& u : unknown) {
    EXPECT_EQ(raceByKey(u.key).label("en"), u.label);
    EXPECT_EQ(raceByKey(u.key).color, kNeutralRaceColor);
  }
  EXPECT_EQ(raceByKey("126").label("ja"), "その他の種族");
}

// --- Keeping the filter valid --------------------------------------------------------------

TEST(SanitizeFilters, ClearsDroppedValuesAndReportsIt) {
  const std::vector<Minion> pool = {minion("B_1", 1, {"BEAST"}, {"TAUNT"})};
  struct Case {
    const char* name;
    std::vector<Minion> pool;
    std::string race, mechanic;
    std::string wantRace, wantMechanic;
    bool changed;
  };
  const Case cases[] = {
      {"dropped tribe", pool, "QUILBOAR", "", "", "", true},
      {"kept tribe", pool, "BEAST", "TAUNT", "BEAST", "TAUNT", false},
      // Not in the pool (every minion has a tribe), but the neutral value is never looked up.
      {"neutral never cleared", pool, neutralRaceValue, "", neutralRaceValue, "", false},
      {"dropped keyword", pool, "BEAST", "REBORN", "BEAST", "", true},
      {"keyword outside the table", pool, "", "VENOMOUS", "", "", true},
      {"no pool keeps everything", {}, "QUILBOAR", "REBORN", "QUILBOAR", "REBORN", false},
  };
  for (const Case& c : cases) {
    FilterState f;
    f.view = "spells";
    f.mode = "duos";
    f.tier = 4;
    f.race = c.race;
    f.mechanic = c.mechanic;
    EXPECT_EQ(sanitizeFilters(f, c.pool), c.changed) << c.name;
    EXPECT_EQ(f.race, c.wantRace) << c.name;
    EXPECT_EQ(f.mechanic, c.wantMechanic) << c.name;
    EXPECT_EQ(f.view, "spells");
    EXPECT_EQ(f.mode, "duos");
    EXPECT_EQ(f.tier, 4);
  }
}

TEST(SanitizeFilters, PackageUpdateWithoutQuilboarClearsTheRealFilter) {
  MIRKLE_SKIP_WITHOUT_SHARED_FIXTURE(kCardsFixture);
  std::vector<Minion> pool = realLists().pool;
  FilterState f;
  f.race = "QUILBOAR";
  EXPECT_FALSE(sanitizeFilters(f, pool));
  std::erase_if(pool, [](const Minion& m) {
    auto tribes = minionTribes(m);
    return std::find(tribes.begin(), tribes.end(), "QUILBOAR") != tribes.end();
  });
  EXPECT_TRUE(sanitizeFilters(f, pool));
  EXPECT_EQ(f.race, "");
  // What the caller then saves: only view and mode remain.
  EXPECT_EQ(f.persisted(), (CompendiumFilters{.View = "minions", .Mode = "solo"}));
}

TEST(Filters, ResetKeepsViewAndModeAndActiveFilterSeesEachField) {
  auto state = [](std::string view, std::string mode, int tier, std::string race,
                  std::string mechanic) {
    return FilterState{.view = std::move(view),
                       .mode = std::move(mode),
                       .tier = tier,
                       .race = std::move(race),
                       .mechanic = std::move(mechanic)};
  };
  EXPECT_EQ(resetFilterState(state("heroes", "duos", 3, "BEAST", "TAUNT")),
            state("heroes", "duos", 0, "", ""));
  EXPECT_FALSE(hasActiveFilter(defaultFilterState(), ""));
  EXPECT_TRUE(hasActiveFilter(state("minions", "solo", 1, "", ""), ""));
  EXPECT_TRUE(hasActiveFilter(state("minions", "solo", 0, neutralRaceValue, ""), ""));
  EXPECT_TRUE(hasActiveFilter(state("minions", "solo", 0, "", "TAUNT"), ""));
  EXPECT_FALSE(hasActiveFilter(state("spells", "duos", 0, "", ""), ""));
}

TEST(MakeCardLists, KeepsEachReadErrorBesideAnEmptyList) {
  HeroArchive archive{.Heroes = {Hero{.ID = "H", .Name = "H", .DbfId = 7}}};
  CardLists lists = makeCardLists(locales::localizedError("errPackageNotDownloaded"),
                                  std::vector<Spell>{Spell{.ID = "S", .Name = "S"}},
                                  absl::InternalError("disk"), archive);
  EXPECT_TRUE(lists.pool.empty());
  EXPECT_EQ(locales::localizedErrorInfo(lists.poolErr)->key, "errPackageNotDownloaded");
  EXPECT_TRUE(lists.spellErr.ok());
  EXPECT_EQ(lists.spells.size(), 1u);
  EXPECT_EQ(lists.heroErr.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(lists.heroArchive, archive);
  EXPECT_TRUE(makeCardLists(std::vector<Minion>{}, std::vector<Spell>{}, std::vector<Hero>{},
                            HeroArchive{.SkinDbfs = {{"1", "H"}}})
                  .heroArchive.SkinDbfs.empty());
}

// --- Option lists --------------------------------------------------------------------------

TEST(SelectOptions, EnglishLabelsAndValues) {
  EXPECT_THAT(tierSelectLabels("en"), ElementsAre("Tier", "Tier 1", "Tier 2", "Tier 3", "Tier 4",
                                                  "Tier 5", "Tier 6", "Tier 7"));
  std::vector<RaceMeta> races = {*findRace("BEAST"), neutralRace()};
  EXPECT_THAT(raceSelectOptions(races, "en"),
              ElementsAre(ColorSelectOption{"", "Tribe", Rgba{0, 0, 0, 0}},
                          ColorSelectOption{"BEAST", "Beast", races[0].color},
                          ColorSelectOption{neutralRaceValue, "Neutral", kNeutralRaceColor}));
  std::vector<MechanicMeta> entries = {*findMechanic("DIVINE_SHIELD"),
                                       *findMechanic("BACON_SPELLCRAFT_ID")};
  EXPECT_THAT(mechanicSelectLabels(entries, "en"),
              ElementsAre("Keyword", "Divine Shield", "Spellcraft"));
  EXPECT_EQ(tierSelectLabels("ja")[3], "グレード 3");
}

TEST(Tables, EveryLabelKeyIsInTheCatalogue) {
  std::vector<std::string_view> keys;
  for (const RaceMeta& race : raceTable()) keys.push_back(race.labelKey);
  for (const MechanicMeta& m : mechanicTable()) keys.push_back(m.labelKey);
  keys.push_back(neutralRace().labelKey);
  EXPECT_EQ(raceTable().size(), 12u);
  EXPECT_EQ(mechanicTable().size(), 17u);
  for (std::string_view key : keys) {
    for (std::string_view language : locales::kInterfaceLanguages) {
      EXPECT_TRUE(locales::builtinCatalogue().tryFormat(language, key).ok()) << key;
    }
  }
}

// --- Grid ----------------------------------------------------------------------------------

TEST(GridRows, SectionsHeadersAndKeys) {
  std::vector<Minion> pool;
  for (int i = 0; i < 13; ++i) pool.push_back(minion("T1_" + std::to_string(i), 1));
  pool.push_back(minion("T2_0", 2, {}, {}, "Second"));
  CardLists lists = listsOf(pool);
  auto cards = filteredCards(lists, minionsFilter(), "");
  auto rows = cardGridRows(cards, 5);
  std::vector<std::string> keys;
  for (const auto& row : rows) keys.push_back(row.key);
  EXPECT_THAT(keys, ElementsAre("t1", "t1r0", "t1r1", "t1r2", "t2", "t2r0"));
  EXPECT_TRUE(rows[0].header);
  EXPECT_EQ(rows[0].count, 13);
  EXPECT_EQ(rows[0].label, "1\U0001F31F");
  EXPECT_EQ(rows[1].cards.size(), 5u);
  EXPECT_EQ(rows[2].cards.size(), 5u);
  EXPECT_EQ(rows[3].cards.size(), 3u);
  EXPECT_EQ(rows[3].row, 2);
  EXPECT_EQ(rows[3].label, "T1_10 T1_11 T1_12");
  EXPECT_EQ(rows[3].cards[0].minion, &lists.pool[10]);
  EXPECT_EQ(rows[4].count, 1);
  EXPECT_EQ(rows[5].label, "Second");
}

TEST(GridRows, OutOfOrderListYieldsSeveralSectionsOfOneTier) {
  CardLists lists = listsOf({minion("A", 1), minion("B", 2), minion("C", 1)});
  auto cards = filteredCards(lists, minionsFilter(), "");
  std::vector<std::string> keys;
  for (const auto& row : cardGridRows(cards, 0)) keys.push_back(row.key);
  EXPECT_THAT(keys, ElementsAre("t1", "t1r0", "t2", "t2r0", "t1", "t1r0"));
  EXPECT_THAT(cardGridRows({}, 5), IsEmpty());
}

TEST(GridRows, RealPoolHeadersCountEachTier) {
  MIRKLE_SKIP_WITHOUT_SHARED_FIXTURE(kCardsFixture);
  FilterState f = minionsFilter("duos");
  auto cards = filteredCards(realLists(), f, "");
  std::vector<int> counts;
  size_t cardsInRows = 0;
  for (const auto& row : cardGridRows(cards, 7)) {
    if (row.header) counts.push_back(row.count);
    cardsInRows += row.cards.size();
    EXPECT_LE(row.cards.size(), 7u);
  }
  EXPECT_THAT(counts, ElementsAre(21, 37, 51, 52, 51, 35, 13));
  EXPECT_EQ(cardsInRows, 260u);
}

TEST(GridRows, HeroRowsHaveNoSections) {
  std::vector<Hero> heroes;
  for (int i = 0; i < 7; ++i) {
    heroes.push_back(Hero{.ID = "H" + std::to_string(i), .Name = "N" + std::to_string(i)});
  }
  CardLists lists = listsOf({}, {}, heroes);
  FilterState f;
  f.view = "heroes";
  auto cards = filteredCards(lists, f, "");
  auto rows = heroGridRows(cards, 3);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].key, "hero0");
  EXPECT_EQ(rows[2].key, "hero2");
  EXPECT_EQ(rows[1].label, "N3 N4 N5");
  EXPECT_EQ(rows[2].cards.size(), 1u);
  EXPECT_FALSE(rows[0].header);
}

// --- Geometry ------------------------------------------------------------------------------

TEST(CompendiumCols, FromThePageWidth) {
  struct Case {
    float page;  // the window less the sidebar and its divider
    int cols;
  };
  for (const Case& c : {
           Case{979, 7},      // a 1200 window beside the sidebar: (979 - 56 + 12) / 124 = 7.5
           Case{1200, 9},     // collapsed: 1156 / 124 = 9.3
           Case{1134.5f, 8},  // half way through the sidebar's animation
           Case{912, 7},      // exactly 7 columns
           Case{911, 6}, Case{79, 1}, Case{0, 1},  // no room
       }) {
    EXPECT_EQ(compendiumCols(c.page), c.cols) << c.page;
  }
}

TEST(CanAnimateReflow, OnlyWhileTheWidthStaysTheSame) {
  // Remembers the width between calls: canAnimateReflow compares with it and then overwrites it.
  // Starting at 0 makes the first call report a change.
  float gridWinW = 0;
  EXPECT_FALSE(canAnimateReflow(1000, gridWinW));
  EXPECT_EQ(gridWinW, 1000);
  EXPECT_TRUE(canAnimateReflow(1000, gridWinW));
  // A difference of one is enough to refuse. The new width is stored even so, which is why the
  // same call succeeds right after.
  EXPECT_FALSE(canAnimateReflow(1001, gridWinW));
  EXPECT_TRUE(canAnimateReflow(1001, gridWinW));
}

// --- Glyphs --------------------------------------------------------------------------------

TEST(CardDataCodePoints, CoversNamesTextsAndTheModelsOwnCharacters) {
  Hero hero{.ID = "H", .Name = "ヒーロー", .HeroPower = HeroPower{.ID = "P", .Name = "力"}};
  Minion m = minion("M", 1, {}, {}, "鱼人");
  m.Text = "<b>Ω</b>";
  CardLists lists = listsOf({m}, {}, {hero});
  lists.heroArchive.Heroes.push_back(Hero{.ID = "A", .Name = "Ж"});
  auto points = cardDataCodePoints(lists);
  for (char32_t c : {U'鱼', U'人', U'Ω', U'ヒ', U'力', U'Ж', U'\U0001F31F', U'\u00B7', U'7'}) {
    EXPECT_TRUE(std::binary_search(points.begin(), points.end(), c)) << static_cast<int>(c);
  }
  EXPECT_TRUE(std::is_sorted(points.begin(), points.end()));
  EXPECT_EQ(std::adjacent_find(points.begin(), points.end()), points.end());
}

}  // namespace
}  // namespace mirkle

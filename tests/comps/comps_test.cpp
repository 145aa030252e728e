#include "comps/comps.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/trim.h"
#include "locales/catalog.h"
#include "platform/atomic_file.h"
#include "support/fixtures.h"

namespace mirkle {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The trimmed pool of a real card list of the fixtures, without the size thresholds, so that a
// list without Battlegrounds cards gives an empty pool instead of an error.
std::vector<Minion> realPool(const std::string& file) {
  auto bytes = readFile(test_support::sharedFixturePath("cards/" + file), 64 << 20);
  EXPECT_TRUE(bytes.ok()) << bytes.status();
  if (!bytes.ok()) return {};
  // Zero for all three thresholds turns off the size checks, so even a list that yields nothing is
  // returned as a package.
  auto package = trimPackage(*bytes, TrimThresholds{0, 0, 0});
  EXPECT_TRUE(package.ok()) << package.status();
  return package.ok() ? std::move(package->pool) : std::vector<Minion>{};
}

// Trimmed on first use and then shared, so tests that remove cards copy it first.
const std::vector<Minion>& enPool() {
  static const std::vector<Minion> pool = realPool("cards.bg-real.enUS.json");
  return pool;
}

// A pool holding every core and icon card of the catalogue, named "Card <ID>".
std::vector<Minion> fullPool() {
  std::set<std::string> ids;
  for (const Comp& c : compTable()) {
    ids.insert(c.iconID);
    ids.insert(c.core.begin(), c.core.end());
  }
  std::vector<Minion> pool;
  for (const std::string& id : ids) {
    pool.push_back(Minion{.ID = id, .Name = "Card " + id, .TechLevel = 1});
  }
  return pool;
}

std::vector<std::string> idsOf(const std::vector<CompEntry>& entries) {
  std::vector<std::string> ids;
  for (const CompEntry& entry : entries) ids.push_back(entry.comp->id);
  return ids;
}

// Keeps the order of the minions, so the tests also check the order of a comp's resolved core
// cards.
std::vector<std::string> cardIDs(const std::vector<const Minion*>& minions) {
  std::vector<std::string> ids;
  for (const Minion* m : minions) ids.push_back(m->ID);
  return ids;
}

// --- Catalogue -----------------------------------------------------------------------------

TEST(CompTable, ShapeOfTheCatalogue) {
  auto table = compTable();
  ASSERT_EQ(table.size(), 31u);
  std::set<std::string> ids;
  std::string tiers;
  for (const Comp& c : table) {
    ids.insert(c.id);
    tiers += c.tier;
    EXPECT_NE(compDifficultyStyleFor(c.difficulty), nullptr) << c.id;
    EXPECT_TRUE(c.tag == "MENAGERIE" || findRace(c.tag) != nullptr) << c.id;
    const bool iconInCore = std::find(c.core.begin(), c.core.end(), c.iconID) != c.core.end();
    EXPECT_EQ(iconInCore, c.id != "murlocs-magicfin") << c.id;
  }
  EXPECT_EQ(ids.size(), 31u);
  EXPECT_EQ(tiers, "SSSSSSAAAAAAAAAAAAAAABBBBBBBBBB");
  EXPECT_EQ(table[16].nameEn, "Beasts - Tasty Lobstah");
}

// --- Texts ---------------------------------------------------------------------------------

TEST(CompTexts, EveryFileHoldsEveryCompWithTribeNames) {
  for (std::string_view lang : {"en", "ja", "zh-Hans"}) {
    auto texts = loadCompTextFile(lang);
    ASSERT_TRUE(texts.has_value()) << lang;
    EXPECT_EQ(texts->size(), 31u) << lang;
    for (const Comp& c : compTable()) {
      auto it = texts->find(c.id);
      ASSERT_NE(it, texts->end()) << lang << " " << c.id;
      EXPECT_FALSE(it->second.Desc.empty()) << lang << " " << c.id;
      if (lang == "en") {
        EXPECT_EQ(it->second.Name, c.nameEn);
      } else {
        // "<the game's tribe word> · <variant>"
        const std::string prefix = compTagDescriptor(c.tag).label(lang) + " \u00B7 ";
        EXPECT_TRUE(it->second.Name.starts_with(prefix)) << lang << " " << it->second.Name;
        EXPECT_GT(it->second.Name.size(), prefix.size()) << lang << " " << c.id;
      }
    }
  }
  EXPECT_FALSE(loadCompTextFile("de").has_value());
  EXPECT_FALSE(loadCompTextFile("../texts/en").has_value());
}

TEST(CompTexts, LanguageAndFallback) {
  struct Case {
    std::string interfaceLanguage, compLanguage;
  };
  for (const Case& c :
       {Case{"en", "en"}, Case{"ja", "ja"}, Case{"zh-Hans", "zh-Hans"}, Case{"fr", "zh-Hans"},
        Case{"", "zh-Hans"}, Case{"EN", "zh-Hans"}, Case{"ja-JP", "zh-Hans"}}) {
    EXPECT_EQ(compLang(c.interfaceLanguage), c.compLanguage) << c.interfaceLanguage;
  }
  const Comp& leviathan = compTable()[8];
  EXPECT_EQ(leviathan.name("en"), "Beasts - Leviathan");
  EXPECT_EQ(leviathan.name("ja"), loadCompTextFile("ja")->at(leviathan.id).Name);
  EXPECT_EQ(leviathan.name("fr"), loadCompTextFile("zh-Hans")->at(leviathan.id).Name);
  EXPECT_EQ(leviathan.desc("ja"), loadCompTextFile("ja")->at(leviathan.id).Desc);
  // A language without a file is served the Chinese texts, and keeps them for the run.
  EXPECT_EQ(compTextsFor("de"), *loadCompTextFile("zh-Hans"));
  EXPECT_EQ(&compTextsFor("de"), &compTextsFor("de"));

  locales::setCurrentLanguage("ja");
  EXPECT_EQ(leviathan.name(), leviathan.name("ja"));
  locales::setCurrentLanguage("en");
  EXPECT_EQ(leviathan.name(), "Beasts - Leviathan");
  EXPECT_EQ(compLang(), "en");
}

TEST(CompTexts, CacheIsSafeFromManyThreads) {
  std::vector<const CompTextMap*> seen(8);
  {
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
      threads.emplace_back([&seen, i] { seen[i] = &compTextsFor(i % 2 ? "ja" : "en"); });
    }
  }
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], seen[i % 2]);
    EXPECT_EQ(seen[i]->size(), 31u);
  }
}

TEST(DecodeCompTexts, ObjectOfNameAndDesc) {
  auto texts = decodeCompTexts(R"({"a": {"name": "N", "desc": "D", "extra": 1}, "b": {}})");
  ASSERT_TRUE(texts.has_value());
  EXPECT_EQ(texts->at("a"), (CompText{"N", "D"}));
  EXPECT_EQ(texts->at("b"), (CompText{}));
  for (const char* bad : {"", "[]", "{", R"({"a": "name"})", R"({"a": {"name": 3}})"}) {
    EXPECT_FALSE(decodeCompTexts(bad).has_value()) << bad;
  }
}

// --- Labels and options --------------------------------------------------------------------

TEST(CompLabels, DifficultyAndTagOptionsInEnglish) {
  EXPECT_EQ(compDifficultyLabel("easy", "en"), "Easy");
  EXPECT_EQ(compDifficultyLabel("hard", "zh-Hans"), "困难");
  EXPECT_EQ(compDifficultyLabel("extreme", "en"), "extreme");
  EXPECT_THAT(compDifficultyLabels("en"), ElementsAre("Difficulty", "Easy", "Medium", "Hard"));

  auto options = compTagOptions(offeredCompTags(), "en");
  std::vector<std::string> labels;
  for (const auto& option : options) labels.push_back(option.label);
  // Naga and All are not offered: no comp uses them.
  EXPECT_THAT(labels,
              ElementsAre("Tribe", "Beast", "Mech", "Demon", "Murloc", "Dragon", "Elemental",
                          "Pirate", "Undead", "Quilboar", "Aberration", "Menagerie"));
  EXPECT_EQ(options.front().value, "");
  EXPECT_EQ(options.front().color.a, 0);
  EXPECT_EQ(options.back().value, "MENAGERIE");
  EXPECT_EQ(options.back().color, (Rgba{0xb0, 0x8d, 0x57, 255}));
  EXPECT_EQ(compTagDescriptor("DEMON").label("en"), "Demon");
}

TEST(CompStyles, ColoursAndAlphas) {
  const CompTierStyle* s = compTierStyleFor("S");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->bg, (Rgba{0xf5, 0x9e, 0x0b, 38}));
  EXPECT_EQ(s->border, (Rgba{0xf5, 0x9e, 0x0b, 102}));
  EXPECT_EQ(compTierStyleFor("B")->textDark, (Rgba{0xe6, 0xb0, 0x88, 255}));
  EXPECT_EQ(compTierStyleFor("C"), nullptr);
  EXPECT_EQ(compDifficultyStyleFor("hard")->border, (Rgba{0xef, 0x44, 0x44, 77}));
  EXPECT_EQ(compDifficultyStyleFor("medium")->textLight, (Rgba{0xd9, 0x77, 0x06, 255}));
  // Text is drawn opaque in both themes.
  for (const auto& style : compTierStyles()) {
    EXPECT_EQ(style.textLight.a, 255) << style.tier;
    EXPECT_EQ(style.textDark.a, 255) << style.tier;
  }
  for (const auto& style : compDifficultyStyles()) {
    EXPECT_EQ(style.textLight.a, 255) << style.difficulty;
    EXPECT_EQ(style.textDark.a, 255) << style.difficulty;
  }
}

// --- Filtering -----------------------------------------------------------------------------

TEST(CompEntries, FiltersCombine) {
  const std::vector<Minion> pool = fullPool();
  struct Case {
    CompsFilter filter;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {{.tag = "MENAGERIE"}, {"menagerie"}},
      {{.tier = "B", .difficulty = "easy"},
       {"dragons-copebringer", "undead-eternal-knight", "dragons-spell-power", "mechs-volumizer"}},
      {{.tier = "S", .tag = "UNDEAD", .difficulty = "hard"}, {"undead-apm-undead"}},
      {{.tier = "S", .tag = "BEAST"}, {}},
      {{.search = "  LOBSTAH "}, {"beasts-tasty-lobstah"}},
      // A core card's name: every comp listing it.
      {{.search = "card bg36_204"},
       {"beasts-leviathan", "beasts-beetles", "beasts-tasty-lobstah",
        "aberrations-deathrattle-spells", "beasts-summons"}},
      // Descriptions and comp ids are not searched.
      {{.search = "leviathan, then"}, {}},
      {{.search = "murlocs-magicfin"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(idsOf(compEntries(pool, c.filter, "en")), c.ids) << c.filter.search;
  }
  EXPECT_EQ(compEntries(pool, {}, "en").size(), 31u);
  EXPECT_THAT(compEntries({}, {}, "en"), IsEmpty());
}

TEST(CompEntries, SearchUsesTheLocalisedName) {
  const std::vector<Minion> pool = fullPool();
  const std::string jaName = loadCompTextFile("ja")->at("beasts-leviathan").Name;
  const std::string variant = jaName.substr(jaName.find("\u00B7 ") + 3);
  EXPECT_THAT(idsOf(compEntries(pool, {.search = variant}, "ja")), ElementsAre("beasts-leviathan"));
  // The English name is searched in every language.
  EXPECT_THAT(idsOf(compEntries(pool, {.search = "leviathan"}, "ja")),
              ElementsAre("beasts-leviathan"));
}

TEST(CompEntries, RealPoolResolvesCoreCardsAndIcons) {
  MIRKLE_SKIP_WITHOUT_SHARED_FIXTURE("cards/cards.bg-real.enUS.json");
  const std::vector<Minion>& pool = enPool();
  ASSERT_EQ(pool.size(), 260u);
  EXPECT_THAT(idsOf(compEntries(pool, {.tier = "B", .difficulty = "easy"}, "en")),
              ElementsAre("dragons-copebringer", "undead-eternal-knight", "dragons-spell-power",
                          "mechs-volumizer"));
  // Comp 15: its icon card is not in the pool, so the first resolved core card stands in.
  auto magicfin = compEntries(pool, {.search = "magicfin"}, "en");
  ASSERT_EQ(magicfin.size(), 1u);
  EXPECT_EQ(magicfin[0].icon->ID, "BG26_ICC_901");
  EXPECT_THAT(cardIDs(magicfin[0].minions), ElementsAre("BG26_ICC_901", "BG22_403"));
  // Titus Rivendare (BG25_354) is a core card of four comps, each resolved in the pool.
  EXPECT_THAT(idsOf(compEntries(pool, {.search = "titus"}, "en")),
              ElementsAre("demons-deathrattle-shop-buff", "beasts-tasty-lobstah",
                          "aberrations-deathrattle-spells", "beasts-summons"));
  // A comp keeps only the core cards in the pool; its own icon when present.
  auto summons = compEntries(pool, {.search = "beasts - summons"}, "en");
  ASSERT_EQ(summons.size(), 1u);
  EXPECT_EQ(summons[0].icon->ID, "BGS_018");
  EXPECT_THAT(cardIDs(summons[0].minions), ElementsAre("BGS_018", "BG25_354"));
}

TEST(CompEntries, MinionOnlyFoundWhileInThePool) {
  MIRKLE_SKIP_WITHOUT_SHARED_FIXTURE("cards/cards.bg-real.enUS.json");
  std::vector<Minion> pool = enPool();
  EXPECT_THAT(idsOf(compEntries(pool, {.search = "goldrinn"}, "en")),
              ElementsAre("beasts-summons"));
  std::erase_if(pool, [](const Minion& m) { return m.ID == "BGS_018"; });
  EXPECT_THAT(compEntries(pool, {.search = "goldrinn"}, "en"), IsEmpty());
  // Still listed through its other core card, with that card as its icon.
  auto summons = compEntries(pool, {.tier = "B", .tag = "BEAST"}, "en");
  ASSERT_EQ(summons.size(), 1u);
  EXPECT_EQ(summons[0].icon->ID, "BG25_354");
  // None of its core cards: dropped although tier, tag and difficulty match.
  std::erase_if(pool, [](const Minion& m) { return m.ID == "BG25_354"; });
  EXPECT_THAT(compEntries(pool, {.tier = "B", .tag = "BEAST", .difficulty = "medium"}, "en"),
              IsEmpty());
}

TEST(CompSections, GroupedByTierOrder) {
  const std::vector<Minion> pool = fullPool();
  auto all = compEntries(pool, {}, "en");
  auto sections = compSections(all);
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].tier, "S");
  EXPECT_EQ(sections[0].entries.size(), 6u);
  EXPECT_EQ(sections[1].entries.size(), 15u);
  EXPECT_EQ(sections[2].entries.size(), 10u);
  EXPECT_EQ(sections[2].entries[0]->comp->id, "elementals-unbound-tempest");

  auto easyB = compEntries(pool, {.tier = "B", .difficulty = "easy"}, "en");
  auto only = compSections(easyB);
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0].tier, "B");
  EXPECT_EQ(only[0].entries.size(), 4u);
}

TEST(CompsFilter, ActiveAndReset) {
  EXPECT_FALSE(compsFilterActive({}));
  for (const CompsFilter& f : {CompsFilter{.tier = "A"}, CompsFilter{.tag = "BEAST"},
                               CompsFilter{.difficulty = "hard"}, CompsFilter{.search = " "}}) {
    EXPECT_TRUE(compsFilterActive(f));
  }
  CompsFilter f{.tier = "B", .tag = "DRAGON", .difficulty = "easy", .search = "x"};
  resetCompsFilter(f);
  EXPECT_EQ(f, CompsFilter{});
}

// --- The real card lists -------------------------------------------------------------------

TEST(RealCardLists, WhichCatalogueCardsEachListHolds) {
  MIRKLE_SKIP_WITHOUT_SHARED_FIXTURE("cards");
  std::set<std::string> coreIDs, iconIDs;
  for (const Comp& c : compTable()) {
    coreIDs.insert(c.core.begin(), c.core.end());
    iconIDs.insert(c.iconID);
  }
  struct Case {
    std::string file;
    size_t core, icons, comps;
  };
  // The lists date from August 2025 and lack the later cards of the catalogue.
  for (const Case& c :
       {Case{"cards.bg-real.enUS.json", 17, 4, 18}, Case{"cards.bg-real.big.enUS.json", 17, 4, 18},
        Case{"zhCN_cards.collectible_2026-04.json", 0, 0, 0}}) {
    const std::vector<Minion> pool = realPool(c.file);
    std::set<std::string> inPool;
    for (const Minion& m : pool) inPool.insert(m.ID);
    std::vector<std::string> core, icons;
    for (const std::string& id : coreIDs) {
      if (inPool.contains(id)) core.push_back(id);
    }
    for (const std::string& id : iconIDs) {
      if (inPool.contains(id)) icons.push_back(id);
    }
    const auto entries = compEntries(pool, {}, "en");
    std::cout << c.file << ": " << pool.size() << " pool minions; core cards present "
              << core.size() << "/" << coreIDs.size() << ":";
    for (const auto& id : core) std::cout << " " << id;
    std::cout << "; icons present " << icons.size() << "/" << iconIDs.size() << ":";
    for (const auto& id : icons) std::cout << " " << id;
    std::cout << "; comps listed " << entries.size() << "\n";
    EXPECT_EQ(core.size(), c.core) << c.file;
    EXPECT_EQ(icons.size(), c.icons) << c.file;
    EXPECT_EQ(entries.size(), c.comps) << c.file;
  }
}

// --- Glyphs --------------------------------------------------------------------------------

// Each language's texts, with the English names shown beside them, and not another language's.
TEST(CompTextCodePoints, CoverTheLanguageShown) {
  const struct {
    const char* language;
    std::u32string_view has;
    std::u32string_view lacks;
  } cases[] = {{"ja", U"L獣、。", U"兽"}, {"zh-Hans", U"L兽、。", U"獣"}};
  for (const auto& c : cases) {
    const std::vector<char32_t> points = compTextCodePoints(c.language);
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end()));
    for (char32_t p : c.has) {
      EXPECT_TRUE(std::binary_search(points.begin(), points.end(), p))
          << c.language << " " << int(p);
    }
    for (char32_t p : c.lacks) {
      EXPECT_FALSE(std::binary_search(points.begin(), points.end(), p))
          << c.language << " " << int(p);
    }
  }
}

}  // namespace
}  // namespace mirkle

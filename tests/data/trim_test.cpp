#include "data/trim.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "locales/apperr.h"
#include "nlohmann/json.hpp"
#include "support/card_list.h"
#include "support/fixtures.h"

namespace mirkle {
namespace {

using json = nlohmann::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The path is relative to the shared cards folder. The tests that call this name their card list
// in the skip macro first, so a checkout without that list skips instead of failing here.
std::string readCards(const std::string& file) {
  return test_support::readFixtureFile(test_support::sharedFixturePath("cards/" + file));
}

// The key and arguments of a localized error, for comparing whole errors at once.
struct ErrorSeen {
  std::string key;
  locales::MessageArgs args;
};
// A status that carries no localized info still gives a key, made of its raw message in angle
// brackets. It matches no expected key, so the failed comparison prints the message instead of
// dereferencing an empty optional.
ErrorSeen errorOf(const absl::Status& st) {
  auto info = locales::localizedErrorInfo(st);
  if (!info) return {"<not localized: " + std::string(st.message()) + ">", {}};
  return {info->key, info->args};
}

using test_support::cardList;
using test_support::heroCard;
using test_support::minionCard;
using test_support::spellCard;

// Lets a list of one or two cards succeed. With the default minimums, which the cases below show
// as 100 minions, 10 spells and 30 heroes, it would end in errPoolTooSmall.
const TrimThresholds kNoMinimum{0, 0, 0};

// Trims a list with no minimum counts and returns the one record of type T found under `id`.
const Minion* findMinion(const TrimmedPackage& p, const std::string& id) {
  // The pointer points into p.pool, so it is good only while the package lives and its pool is
  // unchanged. If two records share an id, the first in pool order is returned.
  for (const Minion& m : p.pool)
    if (m.ID == id) return &m;
  // Null is a normal answer: the notSelected checks rely on it. Tests that expect a record assert
  // on the pointer before using it.
  return nullptr;
}

// --- The real card list -------------------------------------------------------------------

json loadExpected() { return json::parse(readCards("cards.bg-real.expected.json")); }

// Reading a missing key from a const json with [] is undefined, so a recorded minion must hold
// every key read here. Only "golden" may be left out.
Minion minionFromExpected(const json& j) {
  Minion m;
  m.ID = j["id"];
  m.Name = j["name"];
  m.Text = j["text"];
  m.Attack = j["attack"];
  m.Health = j["health"];
  m.Race = j["race"];
  m.Races = j["races"].get<std::vector<std::string>>();
  m.TechLevel = j["techLevel"];
  m.Mechanics = j["mechanics"].get<std::vector<std::string>>();
  m.Elite = j["elite"];
  m.DuosOnly = j["duosOnly"];
  // Without the key, Golden stays an empty optional, so the whole-record comparison also fails
  // when trimming links a golden card where none was recorded.
  if (j.contains("golden")) {
    m.Golden = GoldenStats{j["golden"]["id"], j["golden"]["attack"], j["golden"]["health"]};
  }
  return m;
}
Spell spellFromExpected(const json& j) {
  Spell s;
  s.ID = j["id"];
  s.Name = j["name"];
  s.Text = j["text"];
  s.TechLevel = j["techLevel"];
  s.Mechanics = j["mechanics"].get<std::vector<std::string>>();
  s.Races = j["races"].get<std::vector<std::string>>();
  s.DuosOnly = j["duosOnly"];
  return s;
}
// Unlike a minion's golden, the hero power is read unconditionally, so a hero can serve as a spot
// check only if its record has a heroPower object.
Hero heroFromExpected(const json& j) {
  Hero h;
  h.ID = j["id"];
  h.Name = j["name"];
  h.Text = j["text"];
  h.Armor = j["armor"];
  h.Health = j["health"];
  h.Races = j["races"].get<std::vector<std::string>>();
  h.DuosOnly = j["duosOnly"];
  h.HeroPower = HeroPower{j["heroPower"]["id"], j["heroPower"]["name"], j["heroPower"]["text"]};
  h.DbfId = j["dbfId"];
  return h;
}

// The parameter is the file name of a card list. Each list is held to the same expected.json, so
// both must trim to identical counts, ends and spot checks.
class RealCardList : public ::testing::TestWithParam<const char*> {};

TEST_P(RealCardList, TrimsToTheRecordedResult) {
  MIRKLE_SKIP_WITHOUT_SHARED_FIXTURE("cards/" + std::string(GetParam()));
  const json expected = loadExpected();
  const std::string bytes = readCards(GetParam());
  // Stops early on a stub or a badly cut file, which would otherwise show up as a puzzling parse
  // error or count mismatch.
  ASSERT_GT(bytes.size(), 1'000'000u);

  // Uses the default minimums, so a full list must also pass the count checks that most of the
  // small tests switch off.
  absl::StatusOr<TrimmedPackage> package = trimPackage(bytes);
  ASSERT_TRUE(package.ok()) << package.status();
  const json& counts = expected["counts"];
  // The sizes are asserted rather than expected, because front() and back() below are undefined on
  // an empty list and the later comparisons mean little once a count is off.
  ASSERT_EQ(package->pool.size(), counts["poolMinions"].get<size_t>());
  ASSERT_EQ(package->spells.size(), counts["poolSpells"].get<size_t>());
  ASSERT_EQ(package->heroes.size(), counts["heroes"].get<size_t>());

  // Keyed by string because JSON object keys are strings: a tier 3 minion counts under "3". A tier
  // without cards gets no entry, so the recorded histogram must leave it out too instead of
  // listing it as 0.
  std::map<std::string, int> tiers, spellTiers;
  int minionDuos = 0, withGolden = 0, spellDuos = 0, heroDuos = 0, withPower = 0;
  for (const Minion& m : package->pool) {
    ++tiers[std::to_string(m.TechLevel)];
    // The bool adds 0 or 1, so the sum is the number of Duos-only minions.
    minionDuos += m.DuosOnly;
    withGolden += m.Golden.has_value();
  }
  for (const Spell& s : package->spells) {
    ++spellTiers[std::to_string(s.TechLevel)];
    spellDuos += s.DuosOnly;
  }
  for (const Hero& h : package->heroes) {
    heroDuos += h.DuosOnly;
    withPower += h.HeroPower.has_value();
  }
  EXPECT_EQ(tiers, (expected["tierHistogram"].get<std::map<std::string, int>>()));
  EXPECT_EQ(spellTiers, (expected["spellTierHistogram"].get<std::map<std::string, int>>()));
  EXPECT_EQ(minionDuos, counts["poolMinionsDuosOnly"]);
  EXPECT_EQ(withGolden, counts["poolMinionsWithGolden"]);
  EXPECT_EQ(spellDuos, counts["poolSpellsDuosOnly"]);
  EXPECT_EQ(heroDuos, counts["heroesDuosOnly"]);
  EXPECT_EQ(withPower, counts["heroesWithHeroPower"]);

  // The first and last ids pin both ends of the sort order against the record, which the is_sorted
  // checks alone can't do.
  EXPECT_EQ(package->pool.front().ID, expected["first"]["minion"]);
  EXPECT_EQ(package->pool.back().ID, expected["last"]["minion"]);
  EXPECT_EQ(package->spells.front().ID, expected["first"]["spell"]);
  EXPECT_EQ(package->spells.back().ID, expected["last"]["spell"]);
  EXPECT_EQ(package->heroes.front().ID, expected["first"]["hero"]);
  EXPECT_EQ(package->heroes.back().ID, expected["last"]["hero"]);

  // Compares whole records, so a difference in one field of a spot-checked card fails even when
  // the totals above still agree.
  for (const json& want : expected["spotChecks"]["minions"]) {
    const Minion* got = findMinion(*package, want["id"]);
    ASSERT_NE(got, nullptr) << want["id"];
    EXPECT_EQ(*got, minionFromExpected(want));
  }
  for (const json& want : expected["spotChecks"]["spells"]) {
    auto it = std::find_if(package->spells.begin(), package->spells.end(),
                           [&](const Spell& s) { return s.ID == want["id"]; });
    ASSERT_NE(it, package->spells.end()) << want["id"];
    EXPECT_EQ(*it, spellFromExpected(want));
  }
  for (const json& want : expected["spotChecks"]["heroes"]) {
    auto it = std::find_if(package->heroes.begin(), package->heroes.end(),
                           [&](const Hero& h) { return h.ID == want["id"]; });
    ASSERT_NE(it, package->heroes.end()) << want["id"];
    EXPECT_EQ(*it, heroFromExpected(want));
  }

  // These ids must be missing from all three lists, not just from the one their card type
  // suggests.
  for (const json& id : expected["notSelected"]) {
    const std::string s = id;
    EXPECT_EQ(findMinion(*package, s), nullptr) << s;
    for (const Spell& sp : package->spells) EXPECT_NE(sp.ID, s);
    for (const Hero& h : package->heroes) EXPECT_NE(h.ID, s);
  }

  // Sorted: tier then name (bytes) for minions and spells, name for heroes.
  EXPECT_TRUE(std::is_sorted(package->pool.begin(), package->pool.end(), [](auto& a, auto& b) {
    return std::tie(a.TechLevel, a.Name) < std::tie(b.TechLevel, b.Name);
  }));
  EXPECT_TRUE(std::is_sorted(package->heroes.begin(), package->heroes.end(),
                             [](auto& a, auto& b) { return a.Name < b.Name; }));

  // The archive is cut from the same bytes under its own rules and has no status to check, so its
  // size is the first sign that the parse worked.
  const HeroArchive archive = trimHeroArchive(bytes);
  EXPECT_EQ(archive.Heroes.size(), counts["archiveHeroes"].get<size_t>());
  EXPECT_EQ(archive.SkinDbfs.size(), counts["skinsMapped"].get<size_t>());
  // The map's keys are the skins' dbfIds written as decimal strings, and its values are the ids of
  // the base heroes.
  for (const auto& [dbf, base] : expected["archive"]["skinDbfs"].items()) {
    auto it = archive.SkinDbfs.find(dbf);
    ASSERT_NE(it, archive.SkinDbfs.end()) << dbf;
    EXPECT_EQ(it->second, base.get<std::string>());
  }
  std::vector<std::string> archiveIds;
  for (const Hero& h : archive.Heroes) {
    archiveIds.push_back(h.ID);
    EXPECT_GT(h.DbfId, 0) << h.ID;
    // An archive hero is a reduced record: id, name and dbfId are filled, while text, hero power
    // and races must stay empty. Comparing one with a pool hero by == would therefore usually
    // fail.
    EXPECT_TRUE(h.Text.empty() && !h.HeroPower && h.Races.empty()) << h.ID;
  }
  // The archive takes in heroes that the package leaves out, so the two hero lists can't stand in
  // for each other.
  for (const json& id : expected["archive"]["heroesNotInPool"]) {
    EXPECT_THAT(archiveIds, ::testing::Contains(id.get<std::string>()));
  }
  // These ids would be wrong entries. CollectsHeroesAndMapsSkins shows how one can arise: reading
  // the end of "..._22_SKIN_G" as a golden suffix would leave a hero named "..._22_SKIN".
  for (const json& id : expected["archiveWrittenRuleOrder"]["bogusHeroes"]) {
    EXPECT_THAT(archiveIds, ::testing::Not(::testing::Contains(id.get<std::string>())));
  }
  // Every hero in the pool must also be in the archive, so an id from the package can be looked up
  // there.
  for (const Hero& h : package->heroes) EXPECT_THAT(archiveIds, ::testing::Contains(h.ID));

  // One shared decode gives the same as the two separate calls.
  absl::StatusOr<TrimmedCards> both = trimCards(bytes);
  ASSERT_TRUE(both.ok()) << both.status();
  EXPECT_EQ(both->package.pool, package->pool);
  EXPECT_EQ(both->package.spells, package->spells);
  EXPECT_EQ(both->package.heroes, package->heroes);
  EXPECT_EQ(both->archive, archive);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealCardList,
                         ::testing::Values("cards.bg-real.enUS.json",
                                           "cards.bg-real.big.enUS.json"));

// The list parses, but no card in it counts as a pool minion. The result must be the count error
// with 0 against 100, not a parse error and not an empty success.
TEST(TrimPackage, CollectibleListWithoutBattlegroundsFlagsHasAnEmptyPool) {
  MIRKLE_SKIP_WITHOUT_SHARED_FIXTURE("cards/zhCN_cards.collectible_2026-04.json");
  const std::string bytes = readCards("zhCN_cards.collectible_2026-04.json");
  ASSERT_GT(bytes.size(), 1'000'000u);
  absl::StatusOr<TrimmedPackage> package = trimPackage(bytes);
  ASSERT_FALSE(package.ok());
  const ErrorSeen e = errorOf(package.status());
  EXPECT_EQ(e.key, "errPoolTooSmall");
  EXPECT_EQ(e.args, (locales::MessageArgs{{"count", int64_t{0}}, {"min", int64_t{100}}}));
}

// --- Validation, in its order ------------------------------------------------------------

struct ValidationCase {
  // Becomes the suffix of the test's name, so it must be unique and hold only characters
  // googletest accepts there, which rules out spaces and dashes.
  const char* name;
  int minions, spells, heroes;
  // Applied to the generated list before trimming.
  void (*edit)(json& cards);
  // An empty key means that trimming must succeed, and args is then not looked at. Otherwise this
  // is the key of the one error expected, even when the list has several faults.
  std::string key;
  locales::MessageArgs args;
};

// The test calls edit without a null check, so a case that changes nothing still needs a function
// to point to.
void noEdit(json&) {}

class Validation : public ::testing::TestWithParam<ValidationCase> {};

// The cases pin the order of the checks: minion count, each minion, spell count, each spell, hero
// count, each hero. A case named "...Before..." plants a later fault as well, and that one must
// not be reported.
TEST_P(Validation, FirstFailureWins) {
  const ValidationCase& c = GetParam();
  json cards = cardList(c.minions, c.spells, c.heroes);
  c.edit(cards);
  absl::StatusOr<TrimmedPackage> package = trimPackage(cards.dump());
  if (c.key.empty()) {
    ASSERT_TRUE(package.ok()) << package.status();
    return;
  }
  ASSERT_FALSE(package.ok());
  const ErrorSeen e = errorOf(package.status());
  EXPECT_EQ(e.key, c.key);
  EXPECT_EQ(e.args, c.args);
}

// Card indices in cardList(100, 10, 30): minions 0..99, spells 100..109, heroes 110..139.
INSTANTIATE_TEST_SUITE_P(
    Cases, Validation,
    ::testing::Values(
        ValidationCase{"AllValid", 100, 10, 30, noEdit, "", {}},
        ValidationCase{"NinetyNineMinionsBeforeTooFewSpells",
                       99,
                       3,
                       0,
                       noEdit,
                       "errPoolTooSmall",
                       {{"count", int64_t{99}}, {"min", int64_t{100}}}},
        ValidationCase{
            "TierZeroBeforeTooFewSpells",
            100,
            0,
            0,
            [](json& c) { c[5]["techLevel"] = 0; },
            "errMinionIncomplete",
            {{"name", std::string("Minion 5")}, {"id", std::string("M5")}, {"tier", int64_t{0}}}},
        ValidationCase{
            "TierEight",
            100,
            10,
            30,
            [](json& c) { c[7]["techLevel"] = 8; },
            "errMinionIncomplete",
            {{"name", std::string("Minion 7")}, {"id", std::string("M7")}, {"tier", int64_t{8}}}},
        ValidationCase{
            "FirstIncompleteInInputOrder",
            100,
            10,
            30,
            [](json& c) {
              // Card 90 is broken first but card 40 stands earlier in the list, so card 40 must be
              // reported. Its tier of 6 is within range, which shows that the erased name alone
              // makes it incomplete.
              c[90]["techLevel"] = 9;
              c[40].erase("name");
            },
            "errMinionIncomplete",
            {{"name", std::string("")}, {"id", std::string("M40")}, {"tier", int64_t{6}}}},
        ValidationCase{"TierSevenAndFractionalTierPass",
                       100,
                       10,
                       30,
                       [](json& c) {
                         // 7 is the highest tier accepted; TierEight covers the value just above
                         // it.
                         c[0]["techLevel"] = 7;
                         c[1]["techLevel"] = 3.9;
                         // The range check runs on the truncated tier: 7.5 becomes 7 and passes,
                         // although the raw number is above 7. In the same way 0.5 becomes 0 and
                         // fails in SpellTierZeroBeforeTooFewHeroes.
                         c[100]["techLevel"] = 7.5;
                       },
                       "",
                       {}},
        ValidationCase{
            "MinionWithoutIdBeforeSpells",
            100,
            9,
            30,
            [](json& c) { c[0]["id"] = 12; },
            "errMinionIncomplete",
            {{"name", std::string("Minion 0")}, {"id", std::string("")}, {"tier", int64_t{1}}}},
        ValidationCase{"TooFewSpells",
                       100,
                       9,
                       0,
                       noEdit,
                       "errSpellPoolTooSmall",
                       {{"count", int64_t{9}}, {"min", int64_t{10}}}},
        ValidationCase{
            "SpellTierZeroBeforeTooFewHeroes",
            100,
            10,
            0,
            [](json& c) { c[103]["techLevel"] = 0.5; },
            "errSpellIncomplete",
            {{"name", std::string("Spell 3")}, {"id", std::string("S3")}, {"tier", int64_t{0}}}},
        ValidationCase{"TooFewHeroes",
                       100,
                       10,
                       29,
                       noEdit,
                       "errHeroPoolTooSmall",
                       {{"count", int64_t{29}}, {"min", int64_t{30}}}},
        ValidationCase{"HeroWithoutName",
                       100,
                       10,
                       30,
                       [](json& c) { c[120]["name"] = ""; },
                       "errHeroIncomplete",
                       {{"name", std::string("")}, {"id", std::string("H10")}}}),
    [](const auto& param) { return std::string(param.param.name); });

// --- Classification and fields -----------------------------------------------------------

TEST(TrimPackage, ClassifiesByFirstTestThatHolds) {
  // The minion flag is tested before the spell flag, and the spell flag before the hero flag. A
  // card with several flags lands in one list only: M1 among the minions and S1 among the spells.
  json cards = json::array();
  json both = minionCard(1);
  both["battlegroundsHero"] = true;
  both["isBattlegroundsPoolSpell"] = true;
  cards.push_back(both);
  json spellAndHero = spellCard(1);
  spellAndHero["battlegroundsHero"] = true;
  cards.push_back(spellAndHero);
  // Only a JSON true sets a flag. The string "true" here and the number 1 below count as not set,
  // so M2 and H2 end up in no list.
  json stringFlag = minionCard(2);
  stringFlag["isBattlegroundsPoolMinion"] = "true";
  cards.push_back(stringFlag);
  json numberFlag = heroCard(2);
  numberFlag["battlegroundsHero"] = 1;
  cards.push_back(numberFlag);
  cards.push_back(heroCard(3));
  json duplicate = heroCard(3);  // no de-duplication
  cards.push_back(duplicate);

  absl::StatusOr<TrimmedPackage> p = trimPackage(cards.dump(), kNoMinimum);
  ASSERT_TRUE(p.ok()) << p.status();
  ASSERT_EQ(p->pool.size(), 1u);
  EXPECT_EQ(p->pool[0].ID, "M1");
  ASSERT_EQ(p->spells.size(), 1u);
  EXPECT_EQ(p->spells[0].ID, "S1");
  ASSERT_EQ(p->heroes.size(), 2u);
  EXPECT_EQ(p->heroes[0].ID, "H3");
  EXPECT_EQ(p->heroes[1].ID, "H3");
}

TEST(TrimPackage, ReadsMinionFieldsWithTypeMismatchesAsAbsent) {
  // M1 to M4 each carry a different set of odd values. None of them may fail the list: a value of
  // the wrong type reads as if its key were absent.
  json cards = json::array();
  json a = minionCard(1);
  a["race"] = "MURLOC";  // no races key: falls back to race
  a["text"] = 5;
  // The number and the null are dropped and the strings keep their order, so Mechanics becomes
  // TAUNT, DEATHRATTLE.
  a["mechanics"] = {"TAUNT", 3, nullptr, "DEATHRATTLE"};
  a["elite"] = true;
  a["isBattlegroundsDuosExclusive"] = true;
  a["attack"] = -2.7;
  a["health"] = "9";
  cards.push_back(a);
  json b = minionCard(2);
  b["race"] = "PIRATE";
  b["races"] = {"BEAST", "DRAGON"};         // races wins for Races; Race keeps race
  b["battlegroundsPremiumDbfId"] = 424242;  // names no card
  cards.push_back(b);
  json c = minionCard(3);
  c["races"] = {1, 2};                      // no string in races: race fallback (empty) gives none
  c["battlegroundsPremiumDbfId"] = 9003.9;  // truncated: the golden below
  cards.push_back(c);
  // This card has no pool flag and so enters no list itself, yet a link can still reach it. Links
  // are looked up among all cards, not just the selected ones.
  cards.push_back(json{{"id", "M3_G"}, {"dbfId", 9003}, {"health", 8}});  // no attack: 0
  json d = minionCard(4);
  d["battlegroundsPremiumDbfId"] = "9003";  // a string is no link
  // Far outside the range of int64_t, where a plain cast would be undefined. The values must clamp
  // to the largest and smallest int64_t.
  d["attack"] = 1e300;
  d["health"] = -1e300;
  cards.push_back(d);

  absl::StatusOr<TrimmedPackage> p = trimPackage(cards.dump(), kNoMinimum);
  ASSERT_TRUE(p.ok()) << p.status();
  const Minion* ma = findMinion(*p, "M1");
  ASSERT_NE(ma, nullptr);
  EXPECT_EQ(ma->Race, "MURLOC");
  EXPECT_THAT(ma->Races, ElementsAre("MURLOC"));
  EXPECT_EQ(ma->Text, "");
  EXPECT_THAT(ma->Mechanics, ElementsAre("TAUNT", "DEATHRATTLE"));
  EXPECT_TRUE(ma->Elite);
  EXPECT_TRUE(ma->DuosOnly);
  // Truncated toward zero: -2.7 gives -2, where rounding down would give -3.
  EXPECT_EQ(ma->Attack, -2);
  // The health was the string "9". It isn't converted, so the field falls back to 0.
  EXPECT_EQ(ma->Health, 0);
  EXPECT_FALSE(ma->Golden);

  const Minion* mb = findMinion(*p, "M2");
  ASSERT_NE(mb, nullptr);
  EXPECT_EQ(mb->Race, "PIRATE");
  EXPECT_THAT(mb->Races, ElementsAre("BEAST", "DRAGON"));
  EXPECT_FALSE(mb->Golden);

  const Minion* mc = findMinion(*p, "M3");
  ASSERT_NE(mc, nullptr);
  EXPECT_THAT(mc->Races, IsEmpty());
  ASSERT_TRUE(mc->Golden);
  EXPECT_EQ(*mc->Golden, (GoldenStats{"M3_G", 0, 8}));

  const Minion* md = findMinion(*p, "M4");
  ASSERT_NE(md, nullptr);
  EXPECT_FALSE(md->Golden);
  EXPECT_EQ(md->Attack, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(md->Health, std::numeric_limits<int64_t>::min());
}

TEST(TrimPackage, LinksUseTheLastCardWithADbfIdWhereverItStands) {
  // The hero comes before its hero power; two cards share the power's dbfId.
  json cards = json::array();
  // The power's dbfId 5000 appears only after the hero, so linking while reading card by card
  // would miss it; the ids of the whole list must be known first.
  json hero = heroCard(1);
  hero["heroPowerDbfId"] = 5000;
  hero["armor"] = 7;
  hero["battlegroundsAssociatedRaces"] = {"NAGA"};
  cards.push_back(hero);
  cards.push_back(json{{"id", "HP_old"}, {"dbfId", 5000}, {"name", "Old"}});
  cards.push_back(json{{"id", "HP_new"}, {"dbfId", 5000}, {"name", "New"}, {"text", "Go"}});
  json spell = spellCard(1);
  // A spell's races come from this key, while its plain "races" key is ignored. The false in the
  // array is dropped, leaving BEAST.
  spell["battlegroundsAssociatedRaces"] = {"BEAST", false};
  spell["races"] = {"IGNORED"};
  spell["mechanics"] = {"DISCOVER"};
  cards.push_back(spell);

  absl::StatusOr<TrimmedPackage> p = trimPackage(cards.dump(), kNoMinimum);
  ASSERT_TRUE(p.ok()) << p.status();
  ASSERT_EQ(p->heroes.size(), 1u);
  const Hero& h = p->heroes[0];
  EXPECT_EQ(h.Armor, 7);
  EXPECT_EQ(h.Health, 30);
  EXPECT_EQ(h.DbfId, 3001);
  EXPECT_THAT(h.Races, ElementsAre("NAGA"));
  ASSERT_TRUE(h.HeroPower);
  EXPECT_EQ(*h.HeroPower, (HeroPower{"HP_new", "New", "Go"}));
  ASSERT_EQ(p->spells.size(), 1u);
  EXPECT_THAT(p->spells[0].Races, ElementsAre("BEAST"));
  EXPECT_THAT(p->spells[0].Mechanics, ElementsAre("DISCOVER"));
}

TEST(TrimPackage, SortsByTierThenNameInByteOrder) {
  json cards = json::array();
  // In tier 1 the first bytes are 0x5A for Zed, 0x61 for alpha and 0xC3 for the last, compared as
  // unsigned. "Alpha" is in tier 2 and so follows all three, though by name alone it would come
  // first.
  const std::vector<std::pair<std::string, int>> minions = {
      {"beta", 2}, {"Zed", 1}, {"\xC3\x84pfel", 1}, {"alpha", 1}, {"Alpha", 2}};
  for (size_t i = 0; i < minions.size(); ++i) {
    json m = minionCard(static_cast<int>(i), minions[i].second);
    m["name"] = minions[i].first;
    cards.push_back(m);
  }
  for (const char* name : {"b", "B", "a"}) {
    // The running card count serves as the number, so the three heroes get distinct ids 5, 6 and
    // 7.
    json h = heroCard(static_cast<int>(cards.size()));
    h["name"] = name;
    cards.push_back(h);
  }
  absl::StatusOr<TrimmedPackage> p = trimPackage(cards.dump(), kNoMinimum);
  ASSERT_TRUE(p.ok()) << p.status();
  std::vector<std::string> names;
  for (const Minion& m : p->pool) names.push_back(m.Name);
  // Upper case before lower case, and a UTF-8 lead byte after both.
  EXPECT_THAT(names, ElementsAre("Zed", "alpha", "\xC3\x84pfel", "Alpha", "beta"));
  std::vector<std::string> heroes;
  for (const Hero& h : p->heroes) heroes.push_back(h.Name);
  EXPECT_THAT(heroes, ElementsAre("B", "a", "b"));
}

TEST(TrimPackage, ADuplicatedKeyTakesItsLastValueEvenWhenEscaped) {
  const std::string bytes =
      R"([{"id":"X","name":"first","n\u0061me":"second","isBattlegroundsPoolMinion":false,)"
      R"("isBattlegroundsPoolMinion":true,"techLevel":2}])";
  absl::StatusOr<TrimmedPackage> p = trimPackage(bytes, kNoMinimum);
  ASSERT_TRUE(p.ok()) << p.status();
  ASSERT_EQ(p->pool.size(), 1u);
  EXPECT_EQ(p->pool[0].Name, "second");
}

// --- Bad input ---------------------------------------------------------------------------

TEST(TrimPackage, BytesThatAreNotAnArrayOfObjectsFailToParse) {
  // A list that would pass even the default minimums, so that its cut and extended variants below
  // can fail only because of the parse.
  const std::string valid = cardList(100, 10, 30).dump();
  const std::vector<std::string> inputs = {
      "",
      "{}",
      R"({"cards": []})",
      "[1, 2]",
      R"([{"id": "a"}, "b"])",
      "[{}, null]",
      valid.substr(0, valid.size() / 2),                // truncated
      valid + "]",                                      // trailing garbage
      "[{\"id\": \"a\"}, \xff]",                        // a bad byte outside any string
      R"([{"dbfId": 1e400}])",                          // a number no double holds
      std::string(5000, '[') + std::string(5000, ']'),  // nesting deeper than the parser allows
      R"([{"x": )" + std::string(5000, '[') + std::string(5000, ']') + "}]",  // deep in a card
      R"([{"unread": tru}])",  // malformed value under an unread key
      R"([{"unread": "bad \q escape"}])",
  };
  // With no minimum counts, an input wrongly taken as an empty list would succeed here instead of
  // hiding behind errPoolTooSmall.
  for (const std::string& in : inputs) {
    SCOPED_TRACE(in.substr(0, 60));
    absl::StatusOr<TrimmedPackage> p = trimPackage(in, kNoMinimum);
    ASSERT_FALSE(p.ok());
    const ErrorSeen e = errorOf(p.status());
    EXPECT_EQ(e.key, "errParseCards");
    ASSERT_TRUE(e.args.contains("err"));
    // The parser's own message travels as the "err" argument. Only its presence is checked, since
    // the wording differs from one input to the next.
    EXPECT_FALSE(std::get<std::string>(e.args.at("err")).empty());
    // The archive call returns no status: unreadable input gives an empty archive, which a caller
    // can't tell from a list without heroes.
    EXPECT_EQ(trimHeroArchive(in), HeroArchive{});
    EXPECT_FALSE(trimCards(in).ok());
  }
}

// A byte that is not UTF-8 in one card's text costs that character, not the list.
TEST(TrimPackage, InvalidUtf8InATextBecomesAReplacementCharacter) {
  nlohmann::json cards = cardList(100, 10, 30);
  // The two @ are placeholders. dump() throws on strings that aren't valid UTF-8, so the bad bytes
  // can be put in only after the list has been turned into text.
  cards[0]["text"] = "Bad@@byte";
  std::string text = cards.dump();
  // 0xFF is never valid in UTF-8, and 0xC3 opens a two-byte character that the following "b"
  // doesn't complete. Each costs one replacement character, and the "b" itself must survive.
  text.replace(text.find("@@"), 2, "\xff\xc3");
  absl::StatusOr<TrimmedPackage> p = trimPackage(text, kNoMinimum);
  ASSERT_TRUE(p.ok()) << p.status();
  const auto m =
      std::find_if(p->pool.begin(), p->pool.end(), [](const Minion& x) { return x.ID == "M0"; });
  ASSERT_NE(m, p->pool.end());
  // The literal is split because a hex escape takes in every hex digit after it: the "b" of "byte"
  // would otherwise be read as part of \xBD.
  EXPECT_EQ(m->Text,
            "Bad\xEF\xBF\xBD\xEF\xBF\xBD"
            "byte");
}

// An empty array parses, so under the default minimums it fails on the minion count, and with none
// it is a success with three empty lists. Whitespace around and inside the brackets changes
// nothing.
TEST(TrimPackage, AnEmptyArrayIsAnEmptyPool) {
  absl::StatusOr<TrimmedPackage> p = trimPackage("[]");
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(errorOf(p.status()).key, "errPoolTooSmall");
  absl::StatusOr<TrimmedPackage> none = trimPackage(" [ ] ", kNoMinimum);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->pool.empty() && none->spells.empty() && none->heroes.empty());
}

// --- Hero archive ------------------------------------------------------------------------

json heroTypeCard(const std::string& id, int64_t dbfId, const std::string& name = "") {
  // An empty name falls back to the id, and a dbfId of 0 leaves the key out, so a card with an
  // explicit 0 can't be built with this helper.
  json c = {{"id", id}, {"type", "HERO"}, {"name", name.empty() ? id : name}};
  if (dbfId != 0) c["dbfId"] = dbfId;
  return c;
}

// Each card tests one rule of the id patterns. The two skins with a usable dbfId but different
// bases, and the golden copies on either side of their base, make the outcome depend on input
// order.
TEST(TrimHeroArchive, CollectsHeroesAndMapsSkins) {
  json cards = json::array();
  cards.push_back(heroTypeCard("TB_BaconShop_HERO_22", 100, "Zeta"));
  cards.push_back(heroTypeCard("TB_BaconShop_HERO_22_SKIN_A", 100001));
  // Real lists hold skins ending in "_SKIN_G": a skin, not the hero "..._22_SKIN".
  cards.push_back(heroTypeCard("TB_BaconShop_HERO_22_SKIN_G", 100002));
  cards.push_back(heroTypeCard("TB_BaconShop_HERO_22_G", 100003));        // golden copy: ignored
  cards.push_back(heroTypeCard("BG22_HERO_001_G", 200, "Golden first"));  // base comes later
  // The golden copy before it already stood for BG22_HERO_001 once its "_G" was removed. The first
  // card for a base id wins, so the archive keeps 200 and "Golden first", and this card's 201 and
  // "Beta" are dropped.
  cards.push_back(heroTypeCard("BG22_HERO_001", 201, "Beta"));
  cards.push_back(heroTypeCard("BGDUO_HERO_100", 0, "Alpha"));  // no dbfId: 0
  cards.push_back(heroTypeCard("TB_BaconShop_HERO_PH", 300));
  cards.push_back(heroTypeCard("HERO_01", 301));              // no Battlegrounds prefix
  cards.push_back(heroTypeCard("BG_HERO_002", 302));          // "BG" needs digits
  cards.push_back(heroTypeCard("BGDUO_HERO_SKIN_X", 0));      // skin without a dbfId
  cards.push_back(heroTypeCard("BG31_HERO_005_SKIN_B", -5));  // skin with a negative dbfId
  cards.push_back(heroTypeCard("TB_BaconShop_HERO_23_SKIN_A", 100001));  // later skin wins
  json notHero = heroTypeCard("BG23_HERO_777", 400);
  notHero["type"] = "MINION";
  cards.push_back(notHero);
  json typeMismatch = heroTypeCard("BG23_HERO_778", 401);
  // An array holding "HERO" is not the string "HERO", so the card is passed over like the minion
  // above it.
  typeMismatch["type"] = json::array({"HERO"});
  cards.push_back(typeMismatch);

  const HeroArchive archive = trimHeroArchive(cards.dump());
  std::vector<std::pair<std::string, int64_t>> heroes;
  std::vector<std::string> names;
  for (const Hero& h : archive.Heroes) {
    heroes.emplace_back(h.ID, h.DbfId);
    names.push_back(h.Name);
  }
  // The order is by name (Alpha, Golden first, Zeta), not by id or input position.
  EXPECT_THAT(heroes, ElementsAre(std::pair<std::string, int64_t>{"BGDUO_HERO_100", 0},
                                  std::pair<std::string, int64_t>{"BG22_HERO_001", 200},
                                  std::pair<std::string, int64_t>{"TB_BaconShop_HERO_22", 100}));
  EXPECT_THAT(names, ElementsAre("Alpha", "Golden first", "Zeta"));
  // Skin 100001 appears twice and the later base, HERO_23, replaces HERO_22. HERO_23 has no card
  // of its own in this list, so a mapped base need not be among archive.Heroes. Skins with a
  // missing or negative dbfId leave no entry.
  EXPECT_EQ(archive.SkinDbfs, (std::map<std::string, std::string>{
                                  {"100001", "TB_BaconShop_HERO_23"},
                                  {"100002", "TB_BaconShop_HERO_22"},
                              }));
}

// --- Board minions ------------------------------------------------------------------------

const Minion* findBoardMinion(const TrimmedCards& c, const std::string& id) {
  for (const Minion& m : c.boardMinions)
    if (m.ID == id) return &m;
  return nullptr;
}

std::vector<std::string> boardMinionIDs(const TrimmedCards& c) {
  std::vector<std::string> ids;
  for (const Minion& m : c.boardMinions) ids.push_back(m.ID);
  return ids;
}

Minion boardMinion(std::string id, std::string name, std::string race,
                   std::vector<std::string> races, int64_t attack, int64_t health, int64_t tier,
                   std::vector<std::string> mechanics) {
  Minion m;
  m.ID = std::move(id);
  m.Name = std::move(name);
  m.Race = std::move(race);
  m.Races = std::move(races);
  m.Attack = attack;
  m.Health = health;
  m.TechLevel = tier;
  m.Mechanics = std::move(mechanics);
  return m;
}

// Boards of real old games: a pool minion, a minion that left the pool, collectible cards of
// 2019-2022 without a tier (one twice), and a token.
TEST(TrimCards, BoardMinionsOfOldGamesOnTheRealList) {
  MIRKLE_SKIP_WITHOUT_SHARED_FIXTURE("cards/cards.bg-real.enUS.json");
  const std::string bytes = readCards("cards.bg-real.enUS.json");
  const std::vector<std::string> boards = {"OG_221",  "BOT_445", "CFM_315", "CFM_315t",
                                           "GIL_681", "GIL_681", "EX1_531", "OG_221_G"};
  absl::StatusOr<TrimmedCards> cards = trimCards(bytes, {}, boards);
  ASSERT_TRUE(cards.ok()) << cards.status();

  // Text is checked for presence only: the fixture's texts are not the point here.
  auto withoutText = [](const Minion* m) {
    Minion copy = *m;
    EXPECT_FALSE(copy.Text.empty()) << copy.ID;
    copy.Text.clear();
    return copy;
  };
  struct Want {
    Minion minion;
    bool hasText;
  };
  Minion tabbycat = boardMinion("CFM_315t", "Tabbycat", "BEAST", {"BEAST"}, 1, 1, 1, {});
  tabbycat.Golden = GoldenStats{"CFM_315t_G", 2, 2};
  const std::vector<Want> wants = {
      {boardMinion("BOT_445", "机械袋鼠", "MECHANICAL", {"MECHANICAL", "BEAST"}, 1, 1, 1,
                   {"DEATHRATTLE"}),
       true},
      {boardMinion("CFM_315", "雄斑虎", "BEAST", {"BEAST"}, 1, 1, 0, {"BATTLECRY"}), true},
      {tabbycat, false},
      {boardMinion("GIL_681", "梦魇融合怪", "ALL", {"ALL"}, 3, 4, 0, {}), true},
      {boardMinion("EX1_531", "食腐土狼", "BEAST", {"BEAST"}, 2, 2, 0, {"TRIGGER_VISUAL"}), true},
  };
  for (const Want& w : wants) {
    const Minion* got = findBoardMinion(*cards, w.minion.ID);
    ASSERT_NE(got, nullptr) << w.minion.ID;
    EXPECT_EQ(w.hasText ? withoutText(got) : *got, w.minion);
  }

  // The pool has Selfless Hero and its golden copy; the list's second, rotated-out one stays.
  std::vector<std::string> ids = boardMinionIDs(*cards);
  EXPECT_THAT(ids, ::testing::Not(::testing::Contains("OG_221")));
  EXPECT_THAT(ids, ::testing::Not(::testing::Contains("OG_221_G")));
  EXPECT_THAT(ids, ::testing::Contains("BG_OG_221"));
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<>()), ids.end())
      << "not sorted by ID, or an ID twice";

  // Nothing from the pool, and no golden card of its own where the plain card is in the list.
  std::set<std::string> poolAndGoldens;
  for (const Minion& m : cards->package.pool) {
    poolAndGoldens.insert(m.ID);
    if (m.Golden) poolAndGoldens.insert(m.Golden->ID);
  }
  for (const Minion& m : cards->boardMinions) {
    EXPECT_FALSE(poolAndGoldens.contains(m.ID)) << m.ID;
    EXPECT_FALSE(m.ID.ends_with("_G")) << m.ID;
  }

  // Without recorded boards the old collectible cards go, the tier-carrying ones stay; the
  // rotated-out minion keeps its golden.
  absl::StatusOr<TrimmedCards> none = trimCards(bytes);
  ASSERT_TRUE(none.ok()) << none.status();
  for (const char* id : {"CFM_315", "GIL_681", "EX1_531"})
    EXPECT_EQ(findBoardMinion(*none, id), nullptr) << id;
  for (const char* id : {"BOT_445", "CFM_315t", "EX1_170"})
    EXPECT_NE(findBoardMinion(*none, id), nullptr) << id;
  const Minion* rotated = findBoardMinion(*none, "BG27_028");
  ASSERT_NE(rotated, nullptr);
  EXPECT_EQ(rotated->TechLevel, 2);
  EXPECT_EQ(rotated->Golden, (GoldenStats{"BG27_028_G", 6, 6}));
  EXPECT_EQ(none->boardMinions.size() + 3, cards->boardMinions.size());
  EXPECT_EQ(none->package.pool, cards->package.pool);
}

json minionTypeCard(const std::string& id, int64_t dbfId, int64_t tier = 0) {
  json c = {
      {"id", id}, {"type", "MINION"}, {"name", "Name of " + id}, {"attack", 1}, {"health", 1}};
  if (dbfId != 0) c["dbfId"] = dbfId;
  if (tier != 0) c["techLevel"] = tier;
  return c;
}

// Golden links both ways and pointing forward, goldens of pool minions, goldens without their
// plain card, ids the list lacks, and cards that are no minions or lack a name.
TEST(TrimCards, BoardMinionsFoldGoldensIntoTheirPlainCards) {
  json cards = json::array();
  auto add = [&cards](json c) { cards.push_back(std::move(c)); };
  // Pool minions, one golden named by the pool card only, one naming its pool card.
  json pool1 = minionTypeCard("P1", 1, 2);
  pool1["isBattlegroundsPoolMinion"] = true;
  pool1["battlegroundsPremiumDbfId"] = 101;
  add(pool1);
  json pool1Golden = minionTypeCard("P1_G", 101, 2);
  pool1Golden["battlegroundsNormalDbfId"] = 1;
  add(pool1Golden);
  json pool2 = minionTypeCard("P2", 2, 3);
  pool2["isBattlegroundsPoolMinion"] = true;
  pool2["battlegroundsPremiumDbfId"] = 102;
  add(pool2);
  add(minionTypeCard("TB_BaconUps_002", 102, 3));
  // An old card whose golden names it, the golden first in the list.
  json oldAGolden = minionTypeCard("TB_BaconUps_010", 110);
  oldAGolden["battlegroundsNormalDbfId"] = 10;
  oldAGolden["attack"] = 4;
  oldAGolden["health"] = 6;
  add(oldAGolden);
  json oldA = minionTypeCard("OLD_A", 10);
  oldA["race"] = "BEAST";
  oldA["text"] = "Old text";
  oldA["mechanics"] = {"TAUNT"};
  add(oldA);
  // An old card naming its golden.
  json oldB = minionTypeCard("OLD_B", 11);
  oldB["battlegroundsPremiumDbfId"] = 111;
  add(oldB);
  json oldBGolden = minionTypeCard("OLD_B_G", 111);
  oldBGolden["attack"] = 8;
  oldBGolden["health"] = 9;
  add(oldBGolden);
  // An old card whose golden has another id than "<id>_G", asked for as "<id>_G".
  add(minionTypeCard("OLD_C", 12));
  json oldCGolden = minionTypeCard("TB_BaconUps_012", 112);
  oldCGolden["battlegroundsNormalDbfId"] = 12;
  add(oldCGolden);
  // A token with a tier and its golden: in without being asked for.
  json token = minionTypeCard("TOK_t", 20, 1);
  token["battlegroundsPremiumDbfId"] = 120;
  add(token);
  json tokenGolden = minionTypeCard("TOK_t_G", 120, 1);
  tokenGolden["battlegroundsNormalDbfId"] = 20;
  add(tokenGolden);
  // A golden whose plain card is not in the list.
  json lost = minionTypeCard("LOST_G", 130);
  lost["battlegroundsNormalDbfId"] = 999;
  add(lost);
  // Two cards under one ID: the later one counts.
  add(minionTypeCard("ROT_1", 30, 3));
  json rotLater = minionTypeCard("ROT_1", 31, 4);
  rotLater["name"] = "Later";
  add(rotLater);
  // Not kept: no name, no id, no minion, an untiered card nobody asked for.
  json nameless = minionTypeCard("NONAME", 40, 2);
  nameless.erase("name");
  add(nameless);
  json idless = minionTypeCard("", 41, 2);
  idless["id"] = 41;
  add(idless);
  json anomaly = minionTypeCard("ANOM", 42, 1);
  anomaly["type"] = "BATTLEGROUND_ANOMALY";
  add(anomaly);
  json enchantment = minionTypeCard("ENCH", 43);
  enchantment["type"] = "ENCHANTMENT";
  add(enchantment);
  add(minionTypeCard("UNASKED", 44));

  const std::vector<std::string> boards = {
      "TB_BaconUps_010", "OLD_A",   "OLD_B_G", "OLD_C_G", "P1",   "P1_G", "TB_BaconUps_002",
      "LOST_G",          "MISSING", "MISSING", "ANOM",    "ENCH", "_G",   "NONAME"};
  absl::StatusOr<TrimmedCards> got = trimCards(cards.dump(), kNoMinimum, boards);
  ASSERT_TRUE(got.ok()) << got.status();
  EXPECT_THAT(boardMinionIDs(*got),
              ElementsAre("LOST_G", "OLD_A", "OLD_B", "OLD_C", "ROT_1", "TOK_t"));

  Minion wantA = boardMinion("OLD_A", "Name of OLD_A", "BEAST", {"BEAST"}, 1, 1, 0, {"TAUNT"});
  wantA.Text = "Old text";
  wantA.Golden = GoldenStats{"TB_BaconUps_010", 4, 6};
  EXPECT_EQ(*findBoardMinion(*got, "OLD_A"), wantA);
  EXPECT_EQ(findBoardMinion(*got, "OLD_B")->Golden, (GoldenStats{"OLD_B_G", 8, 9}));
  EXPECT_EQ(findBoardMinion(*got, "OLD_C")->Golden, (GoldenStats{"TB_BaconUps_012", 1, 1}));
  EXPECT_EQ(findBoardMinion(*got, "TOK_t")->Golden, (GoldenStats{"TOK_t_G", 1, 1}));
  EXPECT_EQ(findBoardMinion(*got, "LOST_G")->Golden, std::nullopt);
  EXPECT_EQ(findBoardMinion(*got, "ROT_1")->Name, "Later");
  EXPECT_EQ(findBoardMinion(*got, "ROT_1")->TechLevel, 4);

  // Without boards: only the cards with a tier.
  absl::StatusOr<TrimmedCards> untold = trimCards(cards.dump(), kNoMinimum);
  ASSERT_TRUE(untold.ok()) << untold.status();
  EXPECT_THAT(boardMinionIDs(*untold), ElementsAre("ROT_1", "TOK_t"));
}

// Every minion card is named by its tribes, asked for or not and with a tier or not: a golden
// card by its plain card's, the later of two cards with one id, the single tribe where the list
// is missing.
TEST(TrimCards, BoardTribesHoldEveryMinionCard) {
  json cards = json::array();
  json pool = minionTypeCard("P1", 1, 2);
  pool["isBattlegroundsPoolMinion"] = true;
  pool["races"] = {"MECHANICAL", "BEAST"};
  pool["battlegroundsPremiumDbfId"] = 101;
  cards.push_back(pool);
  cards.push_back(minionTypeCard("TB_BaconUps_001", 101, 2));  // the golden carries no tribe
  json old = minionTypeCard("OLD", 10);
  old["race"] = "DEMON";
  cards.push_back(old);
  cards.push_back(minionTypeCard("PLAIN", 11));
  json twice = minionTypeCard("TWICE", 12);
  twice["races"] = {"MURLOC"};
  cards.push_back(twice);
  json later = minionTypeCard("TWICE", 13);
  later["races"] = {"DEMON"};
  cards.push_back(later);
  json draenei = minionTypeCard("BEAST_ID", 14);
  draenei["races"] = {"DRAENEI"};
  cards.push_back(draenei);
  json spell = minionTypeCard("SPELL", 15);
  spell["type"] = "SPELL";
  cards.push_back(spell);
  json idless = minionTypeCard("", 16);
  cards.push_back(idless);

  absl::StatusOr<TrimmedCards> got = trimCards(cards.dump(), kNoMinimum);
  ASSERT_TRUE(got.ok()) << got.status();
  using Group = std::pair<std::vector<std::string>, std::vector<std::string>>;
  std::vector<Group> groups;
  for (const TribeGroup& g : got->boardTribes) groups.emplace_back(g.Races, g.IDs);
  EXPECT_THAT(
      groups,
      ElementsAre(Group{{"DRAENEI"}, {"BEAST_ID"}}, Group{{"DEMON"}, {"OLD", "TWICE"}},
                  Group{{"MECHANICAL", "BEAST"}, {"P1", "TB_BaconUps_001"}}, Group{{}, {"PLAIN"}}));
}

}  // namespace
}  // namespace mirkle

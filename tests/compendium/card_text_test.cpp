#include "compendium/card_text.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mirkle {

// Found by gtest through the argument's namespace.
void PrintTo(const StyledRun& run, std::ostream* os) {
  *os << (run.bold ? "bold" : "") << (run.italic ? "italic" : "") << "\"" << run.text << "\"";
}

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

StyledRun plain(std::string text) { return {std::move(text), false, false}; }
StyledRun bold(std::string text) { return {std::move(text), true, false}; }
StyledRun italic(std::string text) { return {std::move(text), false, true}; }

TEST(CardTextSpans, Markup) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<StyledRun> runs;
  };
  const Case cases[] = {
      {"keyword then sentence",
       "[x]<b>Taunt</b>\nCosts $3 less.",
       {bold("Taunt"), plain("\nCosts $3 less.")}},
      {"only markup", "<b></b>", {}},
      {"empty", "", {}},
      {"stray closing tag", "</b>Gain +1/+1.", {plain("Gain +1/+1.")}},
      {"open at the end", "Deal 2. <b>Reborn", {plain("Deal 2. "), bold("Reborn")}},
      // Styles do not nest: the bold word ends the italic run and plain text follows it.
      {"bold inside italic", "<i>a <b>b</b> c</i>", {italic("a "), bold("b"), plain(" c")}},
      {"layout marker anywhere", "A[x]B [x]", {plain("AB ")}},
      {"unknown tags and signs pass",
       "<u>#4</u> &nbsp;\u00A0@",
       {plain("<u>#4</u> &nbsp;\u00A0@")}},
      {"upper case is not markup", "<B>x</B>", {plain("<B>x</B>")}},
      {"partial token", "<b", {plain("<b")}},
      {"italic closed by </b>", "<i>x</b>y", {italic("x"), plain("y")}},
      {"wide characters kept whole", "<b>嘲讽</b>。挑発", {bold("嘲讽"), plain("。挑発")}},
      // Malformed bytes pass one at a time and never swallow the markup after them.
      {"malformed bytes", "\xE5\xA5<b>\xFFx", {plain("\xE5\xA5"), bold("\xFFx")}},
      {"four-byte sequence",
       "\U0001F31F<i>\U0001F31F",
       {plain("\U0001F31F"), italic("\U0001F31F")}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cardTextSpans(c.text), c.runs) << c.name;
  }
  EXPECT_EQ(bold("x").weight(), 600);
}

// 0xE6 announces two more bytes. Taking them unchecked would swallow "<b" and leave ">x" as plain
// text, so the bytes that follow must be verified first.
TEST(CardTextSpans, TruncatedSequenceBeforeMarkupDoesNotEatIt) {
  // A lead byte of a 3-byte sequence followed by "<b>": the lead counts as one character.
  EXPECT_THAT(cardTextSpans("\xE6<b>x"), ElementsAre(plain("\xE6"), bold("x")));
}

TEST(DetailSubtitle, MinionSpellAndHero) {
  Minion beastUndead{.ID = "M", .Name = "M", .Races = {"BEAST", "UNDEAD"}, .TechLevel = 3};
  Minion neutral{.ID = "N", .Name = "N", .TechLevel = 1};
  Minion raceOnly{.ID = "R", .Name = "R", .Race = "MURLOC", .TechLevel = 2};
  Minion oldSeason{.ID = "O", .Name = "O", .Races = {"BEAST"}};  // no tier any more
  Spell spell{.ID = "S", .Name = "S", .TechLevel = 2, .Races = {"PIRATE", "DRAENEI"}};
  Spell plainSpell{.ID = "P", .Name = "P", .TechLevel = 5};
  Hero hero{.ID = "H", .Name = "H", .Armor = 5, .Health = 30};
  Hero patchwerk{.ID = "W", .Name = "W", .Health = 60, .Races = {"UNDEAD"}};
  EXPECT_EQ(detailSubtitle(minionRef(beastUndead), "en"), "3🌟 · Beast · Undead");
  EXPECT_EQ(detailSubtitle(minionRef(neutral), "en"), "1🌟 · Neutral");
  EXPECT_EQ(detailSubtitle(minionRef(raceOnly), "en"), "2🌟 · Murloc");
  EXPECT_EQ(detailSubtitle(minionRef(oldSeason), "en"), "Beast");
  EXPECT_EQ(detailSubtitle(spellRef(spell), "en"), "2🌟 · Pirate · Draenei");
  EXPECT_EQ(detailSubtitle(spellRef(plainSpell), "en"), "5🌟");
  EXPECT_EQ(detailSubtitle(heroRef(hero), "en"), "Armor 5 · Health 30");
  EXPECT_EQ(detailSubtitle(heroRef(patchwerk), "en"), "Armor 0 · Health 60 · Undead");
  EXPECT_EQ(detailSubtitle(minionRef(beastUndead), "zh-Hans"), "3🌟 · 野兽 · 亡灵");
}

TEST(MechanicLabelList, KnownKeysInCardOrder) {
  // VENOMOUS yields no label and is skipped, while the repeated TAUNT is kept, so four keys give
  // three labels.
  std::vector<std::string> mechanics = {"TAUNT", "VENOMOUS", "DIVINE_SHIELD", "TAUNT"};
  EXPECT_THAT(mechanicLabelList(mechanics, "en"), ElementsAre("Taunt", "Divine Shield", "Taunt"));
  EXPECT_THAT(mechanicLabelList({}, "en"), IsEmpty());
}

TEST(BadgeText, PicksTheThemeVariant) {
  EXPECT_EQ(badgeText(false, "#b45309", "#fcd34d"), (Rgba{0xb4, 0x53, 0x09, 255}));
  EXPECT_EQ(badgeText(true, "#b45309", "#FCD34D"), (Rgba{0xfc, 0xd3, 0x4d, 255}));
}

}  // namespace
}  // namespace mirkle

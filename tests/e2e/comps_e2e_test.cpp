// The comps page on the real window: its tier sections resolved against the installed card list,
// the toolbar's filters alone and combined, the reset link, the card detail of a thumbnail, and
// a filter that lasts only as long as the run.

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/settings_ops.h"
#include "comps/comps.h"
#include "hosts.h"
#include "locales/catalog.h"
#include "locales/catalog_gen.h"
#include "support/comps_cards.h"
#include "support/fixtures.h"
#include "window_test.h"

namespace mirkle {
namespace {

using test_support::Hosts;

// The real card list when the shared fixtures are there, else one made with the comps' cards.
std::shared_ptr<const std::string> compsCards() {
  if (test_support::haveSharedFixture("cards/cards.bg-real.big.enUS.json")) {
    return test_support::servedCards();
  }
  return std::make_shared<const std::string>(test_support::compsCardList());
}

class CompsE2ETest : public test_support::WindowTest {
 protected:
  void startWithCards(Hosts& hosts) {
    start(hosts.base());
    downloadPackage();
    SDL_SetWindowPosition(desktop().window().sdl(), 0, 0);
    click("nav:/comps");
  }

  // Each language has its own package, downloaded from the same host on the first visit.
  void languageWithCards(const char* language) {
    const uint64_t before = state().cardsVersion;
    const bool same = locales::currentLanguage() == language;
    setLanguage(state(), language);
    if (same) return settle();
    ASSERT_TRUE(turnUntil([&] {
      return state().cardsVersion > before && !state().cards.pool.empty() &&
             state().dataPage.package.status.State == "ready";
    })) << language;
    settle();
  }

  // The comps the model lists for `filter`, and whether the page shows exactly those rows.
  void expectRows(const CompsFilter& filter) {
    settle();
    const std::vector<CompEntry> want =
        compEntries(state().cards.pool, filter, locales::currentLanguage());
    for (const Comp& c : compTable()) {
      const bool listed = std::any_of(want.begin(), want.end(),
                                      [&](const CompEntry& e) { return e.comp->id == c.id; });
      EXPECT_EQ(ui::findItem("comp:" + c.id).has_value(), listed) << c.id;
    }
  }
};

TEST_F(CompsE2ETest, TiersFiltersResetAndDetail) {
  Hosts hosts(true, compsCards());
  startWithCards(hosts);
  App& a = state();
  expectRows({});
  for (const char* theme : {"light", "dark"}) {
    setTheme(a, theme);
    for (const char* language : {"en", "zh-Hans", "ja"}) {
      languageWithCards(language);
      expectRows({});
      screenshot(std::string("comps_") + theme + "_" + language);
    }
  }
  setTheme(a, "light");
  languageWithCards("en");
  // The entries point into the pool, read again with each language.
  const std::vector<CompEntry> all = compEntries(a.cards.pool, {}, "en");
  ASSERT_GT(all.size(), 3u);

  // A comp with some core cards missing from the package shows those found, ending at the
  // strip's right end like a full one.
  const auto partial = std::find_if(all.begin(), all.end(), [](const CompEntry& e) {
    return e.minions.size() < e.comp->core.size();
  });
  ASSERT_NE(partial, all.end());
  const ui::ItemRect row = *ui::findItem("comp:" + partial->comp->id);
  const std::optional<ui::ItemRect> last =
      ui::findItem("thumb:" + partial->comp->id + ":" + partial->minions.back()->ID);
  ASSERT_TRUE(last.has_value());
  EXPECT_NEAR(last->max.x, row.max.x - 12, 1);
  for (const std::string& id : partial->comp->core) {
    const bool found = std::any_of(partial->minions.begin(), partial->minions.end(),
                                   [&](const Minion* m) { return m->ID == id; });
    EXPECT_EQ(ui::findItem("thumb:" + partial->comp->id + ":" + id).has_value(), found) << id;
  }

  // The tag select offers exactly the catalogue's tags after "Tribe".
  click("select:##compsTag");
  const size_t tags = offeredCompTags().size();
  EXPECT_TRUE(ui::findItem("option:##compsTag:" + std::to_string(tags)).has_value());
  EXPECT_FALSE(ui::findItem("option:##compsTag:" + std::to_string(tags + 1)).has_value());
  pressKey(SDL_SCANCODE_ESCAPE);

  // Tier B, then All again.
  click("segment:##compsTier:3");
  EXPECT_EQ(a.compsPage.filter.tier, "B");
  expectRows({.tier = "B"});
  click("segment:##compsTier:0");
  EXPECT_EQ(a.compsPage.filter.tier, "");
  expectRows({});

  // Tier, tag, difficulty and a core minion's name, combined: one comp's own values.
  const CompEntry& pick = all.back();
  const Comp& c = *pick.comp;
  const int tier =
      1 + static_cast<int>(std::find(compTierOrder.begin(), compTierOrder.end(), c.tier) -
                           compTierOrder.begin());
  click("segment:##compsTier:" + std::to_string(tier));
  const std::vector<std::string>& tagValues = a.compsPage.toolbar.value().tagValues;
  const int tag =
      static_cast<int>(std::find(tagValues.begin(), tagValues.end(), c.tag) - tagValues.begin());
  click("select:##compsTag");
  click("option:##compsTag:" + std::to_string(tag));
  const int difficulty = 1 + static_cast<int>(std::find(compDifficultyOrder.begin(),
                                                        compDifficultyOrder.end(), c.difficulty) -
                                              compDifficultyOrder.begin());
  click("select:##compsDifficulty");
  click("option:##compsDifficulty:" + std::to_string(difficulty));
  const std::string minion = pick.minions.front()->Name;
  click("field:##compsSearch");
  typeText(minion);
  const CompsFilter combined{
      .tier = c.tier, .tag = c.tag, .difficulty = c.difficulty, .search = minion};
  EXPECT_EQ(a.compsPage.filter, combined);
  expectRows(combined);
  EXPECT_TRUE(ui::findItem("comp:" + c.id).has_value());
  screenshot("comps_filtered");

  // Hovering a core minion shows its card detail.
  const std::string thumb = "thumb:" + c.id + ":" + pick.minions.front()->ID;
  ASSERT_TRUE(ui::findItem(thumb).has_value());
  moveTo(ui::findItem(thumb)->center());
  screenshot("comps_detail");

  // The reset link clears all four.
  click("button:" + msg::Reset() + "##compsReset");
  EXPECT_EQ(a.compsPage.filter, CompsFilter{});
  expectRows({});
  EXPECT_FALSE(ui::findItem("button:" + msg::Reset() + "##compsReset").has_value());
}

TEST_F(CompsE2ETest, OnlyTheCompendiumFilterOutlivesARestart) {
  Hosts hosts(true, compsCards());
  startWithCards(hosts);
  click("segment:##compsTier:1");
  ASSERT_EQ(state().compsPage.filter.tier, "S");
  click("nav:/compendium");
  click("select:##tier");
  click("option:##tier:3");
  ASSERT_EQ(state().compendiumPage.filter.tier, 3);

  m_.reset();
  start(hosts.base());
  EXPECT_EQ(state().compendiumPage.filter.tier, 3);
  EXPECT_EQ(state().compsPage.filter, CompsFilter{});
}

// At the smallest window with the sidebar open, and at 820 wide, in every language: the toolbar
// wraps as a whole (every control whole inside the window, none over another), and each row keeps
// its name, its difficulty and tag, and its core minions apart (rows below the fold included).
TEST_F(CompsE2ETest, NarrowWindowsClipAndOverlapNothing) {
  Hosts hosts(true, compsCards());
  startWithCards(hosts);
  App& a = state();
  a.compsPage.filter.difficulty = "easy";  // the reset link shows
  const auto overlap = [](const ui::ItemRect& p, const ui::ItemRect& q) {
    return p.min.x < q.max.x - 0.5f && q.min.x < p.max.x - 0.5f && p.min.y < q.max.y - 0.5f &&
           q.min.y < p.max.y - 0.5f;
  };
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{640, 400}, {820, 618}}) {
    SDL_SetWindowSize(desktop().window().sdl(), w, h);
    for (const char* language : {"en", "zh-Hans", "ja"}) {
      languageWithCards(language);
      settle();
      const std::string size = std::to_string(w) + "x" + std::to_string(h);
      SCOPED_TRACE(size + " " + language);
      ASSERT_FALSE(a.shell.sidebarCollapsed);
      std::vector<ui::ItemRect> tools;
      const std::vector<std::string> toolbar = {
          "segment:##compsTier:0", "select:##compsTag", "select:##compsDifficulty",
          "button:" + msg::Reset() + "##compsReset", "field:##compsSearch"};
      for (const std::string& item : toolbar) {
        const std::optional<ui::ItemRect> r = ui::findItem(item);
        ASSERT_TRUE(r.has_value()) << item << " is missing";
        EXPECT_LE(r->max.x, static_cast<float>(w)) << item << " is clipped";
        for (const ui::ItemRect& other : tools) EXPECT_FALSE(overlap(*r, other)) << item;
        tools.push_back(*r);
      }
      int rows = 0;
      for (const CompEntry& e : compEntries(a.cards.pool, a.compsPage.filter, language)) {
        const std::optional<ui::ItemRect> row = ui::findItem("comp:" + e.comp->id);
        ASSERT_TRUE(row.has_value()) << e.comp->id;
        ++rows;
        const std::optional<ui::ItemRect> info = ui::findItem("compInfo:" + e.comp->id);
        const std::optional<ui::ItemRect> tags = ui::findItem("compTags:" + e.comp->id);
        ASSERT_TRUE(info.has_value()) << e.comp->id << ": no name or description";
        ASSERT_TRUE(tags.has_value()) << e.comp->id;
        EXPECT_GT(info->max.x - info->min.x, 100) << e.comp->id;
        EXPECT_FALSE(overlap(*info, *tags)) << e.comp->id;
        for (const Minion* m : e.minions) {
          const std::optional<ui::ItemRect> t = ui::findItem("thumb:" + e.comp->id + ":" + m->ID);
          ASSERT_TRUE(t.has_value()) << e.comp->id << ":" << m->ID;
          EXPECT_FALSE(overlap(*t, *info)) << e.comp->id << ":" << m->ID;
          EXPECT_FALSE(overlap(*t, *tags)) << e.comp->id << ":" << m->ID;
          EXPECT_LE(t->max.x, row->max.x) << e.comp->id << ":" << m->ID;
          EXPECT_LE(t->max.y, row->max.y) << e.comp->id << ":" << m->ID;
        }
      }
      EXPECT_GT(rows, 0);
      screenshot("comps_narrow_" + size + "_" + language);
    }
  }
  languageWithCards("en");
}

// The details of the core minions of the second and the last fully visible rows show whole
// inside the window and off their thumbnails, at the first size and a larger one.
TEST_F(CompsE2ETest, EveryThumbnailDetailStaysWhole) {
  Hosts hosts(true, compsCards());
  startWithCards(hosts);
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1000, 618}, {1280, 800}}) {
    SDL_SetWindowSize(desktop().window().sdl(), w, h);
    settle();
    std::vector<const CompEntry*> visible;
    const std::vector<CompEntry>& entries = state().compsPage.lists.value().entries;
    for (const CompEntry& e : entries) {
      const std::optional<ui::ItemRect> row = ui::findItem("comp:" + e.comp->id);
      if (row && row->max.y <= static_cast<float>(h) && !e.minions.empty()) visible.push_back(&e);
    }
    ASSERT_GE(visible.size(), 2u) << w << "×" << h;
    for (const CompEntry* e : {visible[1], visible.back()}) {
      for (const Minion* m : e->minions)
        expectWholeTooltip("thumb:" + e->comp->id + ":" + m->ID, m->ID);
      screenshot("comps_detail_" + std::to_string(w) + "x" + std::to_string(h) + "_" + e->comp->id);
    }
  }
}

}  // namespace
}  // namespace mirkle

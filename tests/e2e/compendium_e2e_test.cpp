// The compendium on the real window: the first-run road from an empty user-data folder to the
// grid with art, against a card database and an art host on 127.0.0.1.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "absl/strings/str_cat.h"

#include "app/data_ops.h"
#include "app/pool_ops.h"
#include "app/settings_ops.h"
#include "data/local_http_server.h"
#include "data/package_files.h"
#include "data/trim.h"
#include "hosts.h"
#include "images/png_scale.h"
#include "locales/catalog.h"
#include "locales/catalog_gen.h"
#include "support/card_list.h"
#include "support/fixtures.h"
#include "window_test.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;
using CompendiumE2ETest = test_support::WindowTest;
using test_support::Hosts;
using test_support::servedCards;

// The cards the page should list now, from the model.
size_t modelCount(App& a) {
  return filteredCards(a.cards, a.compendiumPage.filter, a.compendiumPage.search).size();
}

class FirstRun : public CompendiumE2ETest, public ::testing::WithParamInterface<bool> {};

TEST_P(FirstRun, DownloadFromThePageShowsTheGridWithArt) {
  const bool withLength = GetParam();
  const std::string tag = withLength ? "length" : "chunked";
  Hosts hosts(withLength);
  start(hosts.base());
  screenshot("compendium_" + tag + "_1_call_to_action");
  ASSERT_TRUE(ui::findItem("button:" + msg::DownloadPackage()).has_value());

  // The indeterminate bar keeps the window drawing: no settling until the download is over.
  click("button:" + msg::DownloadPackage(), /*settleAfter=*/false);
  ASSERT_TRUE(turnUntil([&] {
    return state().dataPage.package.status.State == "downloading" &&
           state().dataPage.package.status.ReceivedBytes > 0;
  })) << state().dataPage.package.status.State
      << " " << state().dataPage.package.status.ReceivedBytes << " "
      << state().dataPage.package.status.LastError;
  desktop().turn(absl::Milliseconds(20));
  screenshot("compendium_" + tag + "_2_downloading");
  EXPECT_EQ(state().dataPage.package.status.TotalBytes > 0, withLength);

  // The package is written, the pool read, and the grid shows its first cards.
  ASSERT_TRUE(turnUntil([&] { return !state().cards.pool.empty(); }));
  ASSERT_TRUE(turnUntil([&] { return state().dataPage.package.status.State == "ready"; }));
  settle();
  const std::string first = std::string(state().compendiumPage.lists.value().cards.front().id);
  ASSERT_TRUE(turnUntil([&] { return ui::findItem("card:" + first).has_value(); }));
  // Art arrives as the cells ask for it.
  ASSERT_TRUE(turnUntil([&] { return state().bitmaps->get(first).has_value(); }));
  settle();
  screenshot("compendium_" + tag + "_3_grid");
  EXPECT_EQ(state().compendiumPage.lists.value().cards.size(), modelCount(state()));

  // The detail of a card opens below it.
  moveTo(ui::findItem("card:" + first)->center());
  screenshot("compendium_" + tag + "_4_detail");
}

TEST_F(CompendiumE2ETest, FiltersViewsLanguagesAndThemes) {
  Hosts hosts(true);
  start(hosts.base());
  downloadPackage();
  settle();

  // Tier 3, then a tribe: the grid lists what the model gives, all of tier 3.
  click("select:##tier");
  click("option:##tier:3");
  EXPECT_EQ(state().compendiumPage.filter.tier, 3);
  settle();
  EXPECT_EQ(state().compendiumPage.lists.value().cards.size(), modelCount(state()));
  for (const CardRef& c : state().compendiumPage.lists.value().cards)
    EXPECT_EQ(c.techLevel, 3) << c.id;
  click("select:##tribe");
  screenshot("compendium_tribe_select_open");
  click("option:##tribe:1");
  settle();
  EXPECT_FALSE(state().compendiumPage.filter.race.empty());
  EXPECT_EQ(state().compendiumPage.lists.value().cards.size(), modelCount(state()));
  screenshot("compendium_filters_tier3_tribe");

  // Settled and with the pointer away, the grid draws nothing more.
  moveTo({100, 400});
  const int64_t frames = desktop().framesDrawn();
  for (int i = 0; i < 5; ++i) desktop().turn(absl::Milliseconds(100));
  EXPECT_EQ(desktop().framesDrawn(), frames);

  for (int view : {2, 1}) {
    click("select:##view");
    click("option:##view:" + std::to_string(view));
    settle();
    EXPECT_EQ(state().compendiumPage.lists.value().cards.size(), modelCount(state()));
    screenshot(std::string("compendium_view_") + (view == 2 ? "heroes" : "spells"));
  }
  click("select:##view");
  click("option:##view:0");

  for (const char* theme : {"light", "dark"}) {
    setTheme(state(), theme);
    for (const char* language : {"en", "zh-Hans", "ja"}) {
      const uint64_t before = state().cardsVersion;
      const bool firstVisit =
          std::string(theme) == "light" && language != locales::currentLanguage();
      setLanguage(state(), language);
      if (firstVisit) {
        // Each language has its own package: read again, downloaded from the same host, and
        // the page's own status (polled while it shows the download) says so.
        ASSERT_TRUE(turnUntil([&] {
          return state().cardsVersion >= before + 2 &&
                 state().dataPage.package.status.State == "ready";
        })) << language;
      }
      settle();
      screenshot(std::string("compendium_") + theme + "_" + language);
    }
  }
}

// Whatever the network does, quitting is over at once: the window goes with the request, and
// nothing waits on the art fetches and the update check that a silent server holds.
TEST_F(CompendiumE2ETest, QuitDoesNotWaitForASilentServer) {
  Hosts hosts(true);
  hosts.stall();
  // The update check goes out at once, and the download's prefetch and the grid's loads then
  // wait on art that never comes.
  start(hosts.base(), /*checksAfter=*/absl::ZeroDuration());
  click("button:" + msg::DownloadPackage(), /*settleAfter=*/false);
  ASSERT_TRUE(turnUntil([&] { return state().dataPage.package.status.State == "ready"; }));
  ASSERT_TRUE(turnUntil([&] { return hosts.held() >= kFetchSlots + 1; }));
  settle();

  const absl::Time asked = absl::Now();
  state().host->quit();
  EXPECT_FALSE(desktop().window().visible());
  m_.reset();
  const absl::Duration took = absl::Now() - asked;
  std::cout << "quit took " << absl::FormatDuration(took) << "\n";
  // Had anything waited on the network, it would have ended only at a request's time limit.
  EXPECT_LT(took, std::min(kArtFetchLimit, kUpdateCheckLimit));
}

// At each window size, with the sidebar open and closed and in each view, every control of
// the toolbar is on screen whole (wrapping onto more lines as it must), none over another, and
// a keyword chosen before stays in view while it narrows the grid.
TEST_F(CompendiumE2ETest, EveryToolbarControlStaysWholeAtEverySize) {
  Hosts hosts(true);
  start(hosts.base());
  downloadPackage();
  click("select:##keyword");
  click("option:##keyword:1");
  ASSERT_FALSE(state().compendiumPage.filter.mechanic.empty());
  const std::vector<std::string> minions = {"select:##view",  "select:##tier",
                                            "select:##tribe", "select:##keyword",
                                            "select:##mode",  "button:" + msg::Reset() + "##reset",
                                            "field:##search"};
  for (const auto& [w, h] :
       std::vector<std::pair<int, int>>{{640, 400}, {1000, 618}, {1280, 800}}) {
    SDL_SetWindowSize(desktop().window().sdl(), w, h);
    for (bool collapsed : {false, true}) {
      state().shell.sidebarCollapsed = collapsed;
      state().host->post([] {});
      for (const auto& [view, items] : std::vector<std::pair<int, std::vector<std::string>>>{
               {0, minions},
               {1, {minions[0], minions[1], minions[4], minions[5], minions[6]}},
               {2, {minions[0], minions[4], minions[5], minions[6]}}}) {
        click("select:##view");
        click("option:##view:" + std::to_string(view));
        settle();
        const std::string where =
            absl::StrCat(w, "×", h, collapsed ? " collapsed" : " open", " view ", view);
        std::vector<ui::ItemRect> rects;
        for (const std::string& item : items) {
          const std::optional<ui::ItemRect> r = ui::findItem(item);
          ASSERT_TRUE(r.has_value()) << item << " missing at " << where;
          EXPECT_TRUE(r->min.x >= state().shell.sidebarWidth && r->min.y >= 0 &&
                      r->max.x <= static_cast<float>(w) && r->max.y <= static_cast<float>(h))
              << item << " at " << r->min.x << "," << r->min.y << " to " << r->max.x << ","
              << r->max.y << ", " << where;
          for (const ui::ItemRect& o : rects) {
            EXPECT_FALSE(r->min.x < o.max.x && r->max.x > o.min.x && r->min.y < o.max.y &&
                         r->max.y > o.min.y)
                << item << " overlaps another control, " << where;
          }
          rects.push_back(*r);
        }
        if (view == 0)
          screenshot(
              absl::StrCat("compendium_toolbar_", w, "x", h, collapsed ? "_collapsed" : "_open"));
      }
    }
  }
  EXPECT_EQ(state().compendiumPage.lists.value().cards.size(), modelCount(state()));
}

// Art that is not a PNG, cut short or missing leaves its frame empty; a name of 300
// characters and names in CJK and emoji stay inside their cells; nothing else is disturbed.
TEST_F(CompendiumE2ETest, BadArtAndAwkwardNamesKeepTheGridWhole) {
  nlohmann::json cards = nlohmann::json::parse(*servedCards());
  const std::string longName(300, 'W');
  int extra = 0;
  for (const std::string& name : {longName, std::string("鱼人战士 マーロック 🐟🔥 Mrgl")}) {
    nlohmann::json card = test_support::minionCard(900000 + extra, 1);
    card["id"] = "AWKWARD_" + std::to_string(extra++);
    card["name"] = name;
    cards.push_back(card);
  }
  auto list = std::make_shared<const std::string>(cards.dump());
  const absl::StatusOr<TrimmedPackage> trimmed = trimPackage(*list);
  ASSERT_TRUE(trimmed.ok()) << trimmed.status();
  const std::vector<Minion>& pool = trimmed->pool;
  ASSERT_GE(pool.size(), 4u);
  Hosts hosts(true, list);
  hosts.badArt(pool[0].ID, pool[1].ID, pool[2].ID);
  start(hosts.base());
  downloadPackage();
  // The good art of the same row arrives; the bad ones never become pictures.
  ASSERT_TRUE(turnUntil([&] { return state().bitmaps->get(pool[3].ID).has_value(); }));
  settle();
  for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(state().bitmaps->get(pool[i].ID).has_value()) << i;
  screenshot("compendium_bad_art");

  // Every cell has the width of the others, however long or foreign its name.
  click("select:##tier");
  click("option:##tier:1");
  state().compendiumPage.search = "awkward";
  state().host->post([] {});  // a frame for the changed search
  settle();
  ASSERT_EQ(state().compendiumPage.lists.value().cards.size(), 2u);
  const auto first = ui::findItem("card:AWKWARD_0");
  const auto second = ui::findItem("card:AWKWARD_1");
  ASSERT_TRUE(first && second);
  EXPECT_FLOAT_EQ(first->max.x - first->min.x, second->max.x - second->min.x);
  moveTo(first->center());
  screenshot("compendium_awkward_names");
}

// A damaged package and a failed download show both red lines above the buttons.
TEST_F(CompendiumE2ETest, DamagedPackageAndFailedDownloadShowBothErrors) {
  Hosts hosts(true);
  hosts.failCardsWith(500);
  // A meta file without the package files it describes.
  const fs::path dataDir = root_ / "config/mirkle/data";
  fs::create_directories(dataDir);
  DataMeta meta;
  meta.Schema = kPackageSchema;
  meta.PoolCount = 260;
  ASSERT_TRUE(writeMetaFile(dataDir, "enUS", meta).ok());
  start(hosts.base());
  EXPECT_EQ(dataStatus(state()).State, "invalid");
  click("button:" + msg::DownloadPackage(), /*settleAfter=*/false);
  ASSERT_TRUE(turnUntil([&] { return !dataStatus(state()).LastError.empty(); }))
      << state().dataPage.package.status.State << " after " << hosts.cardRequests() << " requests";
  settle();
  EXPECT_EQ(state().dataPage.package.status.State, "invalid");
  EXPECT_TRUE(ui::findItem("button:" + msg::DownloadPackage()).has_value());
  screenshot("compendium_invalid_with_error");
}

// A damaged heroes file blocks only the heroes view, under a toolbar that leads back to the
// others; a damaged pool blocks every view (the package counts as damaged: the call to
// download it again, which leads to the data page too).
TEST_F(CompendiumE2ETest, ReadErrorsBlockTheirViewsOnly) {
  Hosts hosts(true);
  start(hosts.base());
  downloadPackage();
  // No fresh copy to heal the damage with.
  hosts.failCardsWith(500);
  // This case is about the read errors of the package's files as the pages meet them: the
  // package's status keeps its snapshot, which once retaken (every few seconds) calls the whole
  // damaged package for a download instead.
  state().dataPage.package.at = absl::InfiniteFuture();
  const fs::path dataDir = root_ / "config/mirkle/data";
  auto damage = [&](std::string_view stem) {
    std::ofstream(dataDir / packageFileName(stem, "enUS"), std::ios::trunc) << "{\"cut off";
    state().host->post([this] { refreshPool(state()); });
    settle();
  };
  const std::string errorButton = "button:" + msg::GoDataPage();
  auto showView = [&](int view) {
    click("select:##view");
    click("option:##view:" + std::to_string(view));
    settle();
  };

  damage(kHeroesStem);
  ASSERT_FALSE(state().cards.heroErr.ok());
  for (int view : {0, 1}) {
    showView(view);
    EXPECT_FALSE(ui::findItem(errorButton).has_value()) << view;
    EXPECT_TRUE(
        ui::findItem("card:" + std::string(state().compendiumPage.lists.value().cards.front().id)))
        << view;
  }
  showView(2);
  EXPECT_TRUE(ui::findItem(errorButton).has_value());
  screenshot("compendium_heroes_read_error");
  // The toolbar stays above the error: back to the minions.
  showView(0);
  EXPECT_FALSE(ui::findItem(errorButton).has_value());

  damage(kPoolStem);
  ASSERT_FALSE(state().cards.poolErr.ok());
  for (int view : {2, 1, 0}) {
    // The view select is gone with the toolbar: the filter is set directly.
    state().host->post([this, view] {
      setFilters(state(),
                 view == 0   ? "minions"
                 : view == 1 ? "spells"
                             : "heroes",
                 "solo", 0, "", "");
    });
    settle();
    EXPECT_TRUE(ui::findItem(errorButton).has_value()) << view;
    EXPECT_FALSE(ui::findItem("select:##view").has_value()) << view;
  }
  screenshot("compendium_pool_read_error");
}

INSTANTIATE_TEST_SUITE_P(Download, FirstRun, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "WithLength" : "Chunked"; });

// In the second and the last fully visible rows of the grid, every card's detail shows whole
// inside the window and off its card, at the first size and a larger one.
TEST_F(CompendiumE2ETest, EveryDetailStaysWholeAndOffItsCard) {
  Hosts hosts(true);
  start(hosts.base());
  downloadPackage();
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1000, 618}, {1280, 800}}) {
    SDL_SetWindowSize(desktop().window().sdl(), w, h);
    settle();
    std::vector<const CardListRow*> visible;
    for (const CardListRow& row : state().compendiumPage.lists.value().rows) {
      if (row.header || row.cards.empty()) continue;
      const std::optional<ui::ItemRect> cell =
          ui::findItem("card:" + std::string(row.cards.front().id));
      if (cell && cell->max.y <= static_cast<float>(h)) visible.push_back(&row);
    }
    ASSERT_GE(visible.size(), 2u) << w << "×" << h;
    for (const CardListRow* row : {visible[1], visible.back()}) {
      for (const CardRef& card : row->cards) {
        const std::string id(card.id);
        expectWholeTooltip("card:" + id, id);
      }
      screenshot(absl::StrCat("compendium_detail_", w, "x", h, "_", row->key));
    }
  }
}

}  // namespace
}  // namespace mirkle

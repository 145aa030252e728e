// The stats page on the real window before any match is known: asking for consent, waiting for
// the game's logs, and the folder chosen by hand that brings the first match.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/match_ops.h"
#include "app/settings_ops.h"
#include "app/stats_ops.h"
#include "gamelog/parser.h"
#include "hosts.h"
#include "locales/catalog_gen.h"
#include "matches/archive.h"
#include "platform/fake_file_dialogs.h"
#include "stats/stats_view.h"
#include "support/comps_cards.h"
#include "support/fixtures.h"
#include "support/match_year.h"
#include "ui/fonts.h"
#include "window_test.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;
using test_support::Hosts;

constexpr const char* kRealGames[] = {"battlegrounds_aranna",
                                      "battlegrounds_defeated_after_turn_three",
                                      "battlegrounds_no_opponent_is_KelThuzad"};

// The real games of the fixtures as the log scan records them, played today.
std::vector<Match> realGames() {
  std::vector<Match> out;
  for (const char* game : kRealGames) {
    GameLogParser p = newGameLogParser([] { return absl::Now(); }, absl::LocalTimeZone());
    const fs::path dir = test_support::fixturePath(std::string("logs/bg-converted/") + game);
    std::istringstream screen(test_support::readFixtureFile(dir / "LoadingScreen.log"));
    for (std::string line; std::getline(screen, line);) p.feedScreen(line);
    std::istringstream power(test_support::readFixtureFile(dir / "Power.log"));
    for (std::string line; std::getline(power, line);) p.feedPower(line);
    for (Match& m : p.take()) out.push_back(std::move(m));
  }
  return out;
}

class StatsE2ETest : public test_support::WindowTest {
 protected:
  // Scrolls the stats page until `item` lies fully inside the window.
  void reveal(const std::string& item) {
    int w = 0, h = 0;
    SDL_GetWindowSize(desktop().window().sdl(), &w, &h);
    const ImVec2 page{static_cast<float>(w) - 60, static_cast<float>(h) / 2};
    for (int i = 0; i < 80; ++i) {
      settle();
      std::optional<ui::ItemRect> r = ui::findItem(item);
      ASSERT_TRUE(r.has_value()) << "no item " << item;
      if (r->max.y > static_cast<float>(h) - 10) {
        wheel(page, 2);
      } else if (r->min.y < 60) {
        wheel(page, -2);
      } else {
        return;
      }
    }
    FAIL() << item << " never came into view";
  }

  // The whole window on the screen, so the pointer reaches every part of it.
  void setWidth(int width) {
    SDL_SetWindowSize(desktop().window().sdl(), width, 760);
    SDL_SetWindowPosition(desktop().window().sdl(), 0, 0);
    settle();
  }
};

TEST_F(StatsE2ETest, ConsentThenAChosenFolderBringsTheFirstMatch) {
  start();
  auto dialogs = std::make_shared<platform::FakeFileDialogs>();
  state().dialogs = dialogs;
  click("nav:/stats");
  screenshotsInEveryLook("stats_consent");

  // Not now is remembered as a refusal, and the card stays.
  click("button:" + msg::LogConsentNotNow());
  EXPECT_EQ(savedSettings()["logScanConsent"], false);
  EXPECT_TRUE(ui::findItem("button:" + msg::LogConsentAgree()).has_value());

  // Agreeing switches to the waiting card at once; no game is installed here.
  click("button:" + msg::LogConsentAgree());
  EXPECT_EQ(savedSettings()["logScanConsent"], true);
  ASSERT_TRUE(ui::findItem("button:" + msg::LogScanPick()).has_value());
  screenshot("stats_waiting_not_found");

  // The install folder chosen by hand holds a real game: one scan brings it.
  const fs::path game = test_support::fixturePath("logs/bg-converted/battlegrounds_aranna");
  const fs::path install = root_ / "Hearthstone";
  fs::create_directories(install / "Logs");
  fs::copy_file(game / "Power.log", install / "Logs/Power.log");
  fs::copy_file(game / "LoadingScreen.log", install / "Logs/LoadingScreen.log");
  dialogs->pushPath(install);
  click("button:" + msg::LogScanPick(), /*settleAfter=*/false);
  ASSERT_TRUE(turnUntil([&] { return state().statsPage.snapshot.has_value(); }));
  EXPECT_EQ(state().importedMatches.size(), 1u);
  EXPECT_EQ(savedSettings()["logScanDir"], install.string());
  ASSERT_EQ(dialogs->folders().size(), 1u);
  EXPECT_EQ(dialogs->folders()[0].title, msg::PickLogTitle());
  EXPECT_FALSE(ui::findItem("button:" + msg::LogScanPick()).has_value());
}

// A year of matches over 40 heroes and two accounts besides the three real games: the statistics
// in both layouts, the chart by pointer and keys, every sort, the pages, a hero's history and a
// match's final board.
TEST_F(StatsE2ETest, AYearOfMatchesThroughEveryPanel) {
  Hosts hosts(true);
  start(hosts.base());
  downloadPackage();
  App& a = state();
  std::vector<Match> matches = realGames();
  ASSERT_EQ(matches.size(), 3u);
  for (Match& m : test_support::matchYear(a.cards.heroes, a.cards.pool, absl::Now())) {
    matches.push_back(std::move(m));
  }
  std::stable_sort(matches.begin(), matches.end(),
                   [](const Match& x, const Match& y) { return x.start < y.start; });
  a.importedMatches = matches;
  refreshStats(a);
  ASSERT_TRUE(a.statsPage.snapshot.has_value());
  click("nav:/stats");
  setWidth(1280);

  // Every player is offered; a real game's player shows that game.
  ASSERT_GE(a.statsPage.accounts.size(), 3u);
  auto choose = [&](const std::string& account) {
    const auto it = std::find(a.statsPage.accounts.begin(), a.statsPage.accounts.end(), account);
    ASSERT_NE(it, a.statsPage.accounts.end()) << account;
    reveal("select:##statsAccount");
    click("select:##statsAccount");
    click("option:##statsAccount:" + std::to_string(it - a.statsPage.accounts.begin()));
    EXPECT_EQ(a.statsPage.account, account);
    EXPECT_EQ(a.statsPage.snapshot->player.battletag, account);
  };
  std::string realAccount;
  for (const Match& m : realGames()) realAccount = m.account;
  choose(realAccount);
  ASSERT_FALSE(a.statsPage.snapshot->matches.empty());
  screenshot("stats_real_game");
  choose("Aurora#1234");
  ASSERT_GT(a.statsPage.snapshot->heroes.size(), 10u);
  ASSERT_GT(a.statsPage.snapshot->matches.size(), 20u);
  ASSERT_GE(a.statsPage.snapshot->placeTrend.size(), 2u);

  for (int width : {1280, 970}) {
    setWidth(width);
    const std::string layout = width > 1000 ? "wide" : "narrow";
    screenshotsInEveryLook("stats_" + layout + "_top");
    reveal("header:heroTable:0");
    screenshotsInEveryLook("stats_" + layout + "_heroes");
    reveal("button:" + msg::NextPage() + "##matches");
    screenshotsInEveryLook("stats_" + layout + "_matches");
    wheel({400, 400}, -60);
  }
  setWidth(1280);

  // The chart: the pointer selects the nearest day, the arrow keys step from there.
  reveal("chart:placeTrend");
  const ui::ItemRect chart = *ui::findItem("chart:placeTrend");
  moveTo({chart.max.x - 4, chart.center().y});
  const int last = static_cast<int>(a.statsPage.snapshot->placeTrend.size()) - 1;
  EXPECT_EQ(a.statsPage.pos.statSel, last);
  pressKey(SDL_SCANCODE_LEFT);
  EXPECT_EQ(a.statsPage.pos.statSel, last - 1);
  pressKey(SDL_SCANCODE_LEFT);
  pressKey(SDL_SCANCODE_RIGHT);
  EXPECT_EQ(a.statsPage.pos.statSel, last - 1);
  pressKey(SDL_SCANCODE_RIGHT);
  pressKey(SDL_SCANCODE_RIGHT);  // stays on the last day
  EXPECT_EQ(a.statsPage.pos.statSel, last);
  moveTo({chart.min.x + 60, chart.center().y});
  EXPECT_LT(a.statsPage.pos.statSel, last / 2);
  screenshot("stats_trend_selected");

  // Each header sorts in its natural direction first; a second click flips it; any change
  // returns the table to its first page. The rows shown follow the order.
  const std::string nextHeroes = "button:" + msg::NextPage() + "##heroes";
  for (HeroColumn column : kHeroColumns) {
    const int index = static_cast<int>(column);
    SCOPED_TRACE(index);
    reveal(nextHeroes);
    click(nextHeroes);
    EXPECT_EQ(a.statsPage.pos.statsHeroPage, 1);
    const bool natural = naturalDescending(column);
    click("header:heroTable:" + std::to_string(index));
    EXPECT_EQ(a.statsPage.heroSort, (HeroSortOrder{column, natural}));
    EXPECT_EQ(a.statsPage.pos.statsHeroPage, 0);
    click(nextHeroes);
    click("header:heroTable:" + std::to_string(index));
    EXPECT_EQ(a.statsPage.heroSort, (HeroSortOrder{column, !natural}));
    EXPECT_EQ(a.statsPage.pos.statsHeroPage, 0);
    const std::vector<int> expected =
        sortedHeroOrder(a.statsPage.snapshot->heroes, {column, !natural});
    const HeroStat& top = a.statsPage.snapshot->heroes[static_cast<size_t>(expected[0])];
    EXPECT_TRUE(ui::findItem("hero-history-" + top.id).has_value()) << top.id;
    const HeroStat& eleventh = a.statsPage.snapshot->heroes[static_cast<size_t>(expected[10])];
    EXPECT_FALSE(ui::findItem("hero-history-" + eleventh.id).has_value()) << eleventh.id;
  }
  screenshot("stats_heroes_sorted");

  // A hero's history above the page; Escape closes it.
  click("header:heroTable:2");  // games, most first
  const HeroStat favourite = a.statsPage.snapshot->heroes[static_cast<size_t>(
      sortedHeroOrder(a.statsPage.snapshot->heroes, {HeroColumn::Games, true})[0])];
  reveal("hero-history-" + favourite.id);
  click("hero-history-" + favourite.id);
  ASSERT_TRUE(a.statsPage.historyOpen);
  EXPECT_EQ(a.statsPage.historyKey, favourite.id);
  screenshotsInEveryLook("stats_history");
  const std::vector<RecentMatch> history = heroHistoryMatches(&*a.statsPage.snapshot, favourite.id);
  ASSERT_FALSE(history.empty());
  const std::string firstRow = "match:" + history[0].time + ":" + history[0].heroID;
  // A match of the history opens its board in the dialog.
  click(firstRow);
  EXPECT_EQ(a.statsPage.expandedMatch, history[0].start);
  screenshot("stats_history_board");
  pressKey(SDL_SCANCODE_ESCAPE);  // the board first
  EXPECT_EQ(a.statsPage.expandedMatch, absl::InfinitePast());
  EXPECT_TRUE(a.statsPage.historyOpen);
  pressKey(SDL_SCANCODE_ESCAPE);  // then the dialog
  EXPECT_FALSE(a.statsPage.historyOpen);

  // The recent matches page on; a match's final board with art, golden marks and the detail.
  reveal("button:" + msg::NextPage() + "##matches");
  click("button:" + msg::NextPage() + "##matches");
  EXPECT_EQ(a.statsPage.pos.statsMatchPage, 1);
  const RecentMatch& row = a.statsPage.snapshot->matches[10];
  reveal("match:" + row.time + ":" + row.heroID);
  click("match:" + row.time + ":" + row.heroID);
  EXPECT_EQ(a.statsPage.expandedMatch, row.start);
  ASSERT_FALSE(row.boardIDs.empty());
  reveal("board:" + row.boardIDs[0]);
  moveTo(ui::findItem("board:" + row.boardIDs[0])->center());
  screenshotsInEveryLook("stats_board");
  // Enter on the focused row closes it again.
  pressKey(SDL_SCANCODE_RETURN);
  EXPECT_EQ(a.statsPage.expandedMatch, absl::InfinitePast());
}

// At each window size the hero table keeps room for the heroes' names, its tooltip stays inside
// the window, also for the rows at its bottom edge, and the history dialog with a full list fits
// the window with its header and close button in view.
TEST_F(StatsE2ETest, TooltipsAndTheHistoryStayInsideTheWindow) {
  Hosts hosts(true);
  start(hosts.base());
  downloadPackage();
  App& a = state();
  a.importedMatches = test_support::matchYear(a.cards.heroes, a.cards.pool, absl::Now());
  refreshStats(a);
  ASSERT_TRUE(a.statsPage.snapshot.has_value());
  click("nav:/stats");
  const HeroStat favourite = a.statsPage.snapshot->heroes.front();
  ASSERT_GE(heroHistoryMatches(&*a.statsPage.snapshot, favourite.id).size(), 8u);
  const std::string tip = "tooltip:" + msg::ViewHeroHistory();
  auto inside = [](const ui::ItemRect& r, int w, int h) {
    return r.min.x >= 0 && r.min.y >= 0 && r.max.x <= static_cast<float>(w) &&
           r.max.y <= static_cast<float>(h);
  };
  for (const auto& [w, h] :
       std::vector<std::pair<int, int>>{{640, 400}, {1000, 618}, {1280, 800}}) {
    SDL_SetWindowSize(desktop().window().sdl(), w, h);
    SDL_SetWindowPosition(desktop().window().sdl(), 0, 0);
    settle();
    const std::string where = std::to_string(w) + "×" + std::to_string(h);
    // The table's rows as far down the window as they go: the first one brought to the
    // bottom edge, then every row in view.
    reveal("hero-history-" + favourite.id);
    for (int i = 0; i < 20; ++i) {
      const ui::ItemRect r = *ui::findItem("hero-history-" + favourite.id);
      if (r.max.y > static_cast<float>(h) - 70) break;
      wheel({static_cast<float>(w) - 60, static_cast<float>(h) / 2}, -1);
    }
    int hovered = 0;
    for (const HeroStat& hero : a.statsPage.snapshot->heroes) {
      const std::optional<ui::ItemRect> cell = ui::findItem("hero-history-" + hero.id);
      if (!cell || cell->center().y < 60 || cell->center().y > static_cast<float>(h) - 4) continue;
      // The name keeps room beside the tile, however narrow the table.
      EXPECT_GE(cell->max.x - cell->min.x, 60) << hero.id << ", " << where;
      moveTo(cell->center());
      const std::optional<ui::ItemRect> t = ui::findItem(tip);
      ASSERT_TRUE(t.has_value()) << "no tooltip over " << hero.id << ", " << where;
      EXPECT_TRUE(inside(*t, w, h)) << hero.id << ": tooltip at " << t->min.x << "," << t->min.y
                                    << " to " << t->max.x << "," << t->max.y << ", " << where;
      ++hovered;
    }
    EXPECT_GT(hovered, 0) << where;
    screenshot("stats_tooltip_" + where);

    reveal("hero-history-" + favourite.id);
    click("hero-history-" + favourite.id);
    ASSERT_TRUE(a.statsPage.historyOpen);
    settle();
    const std::optional<ui::ItemRect> dialog = ui::findItem("dialog:##heroHistory");
    const std::optional<ui::ItemRect> close = ui::findItem("heroHistoryClose");
    ASSERT_TRUE(dialog && close) << where;
    EXPECT_TRUE(inside(*dialog, w, h))
        << "dialog at " << dialog->min.x << "," << dialog->min.y << " to " << dialog->max.x << ","
        << dialog->max.y << ", " << where;
    EXPECT_TRUE(inside(*close, w, h) && close->min.y >= dialog->min.y) << where;
    screenshot("stats_history_fits_" + where);
    click("heroHistoryClose");
    EXPECT_FALSE(a.statsPage.historyOpen) << where;
  }
}

// Matches on `days` days up to today, one a day at noon, placed 2 to 7.
std::vector<Match> placedDays(int days) {
  std::vector<Match> out;
  const absl::TimeZone zone = absl::LocalTimeZone();
  const absl::CivilDay today = absl::ToCivilDay(absl::Now(), zone);
  for (int d = days - 1; d >= 0; --d) {
    Match m;
    m.start = absl::FromCivil(absl::CivilHour(today - d) + 12, zone);
    m.heroID = "TB_BaconShop_HERO_01";
    m.place = 2 + d % 6;
    out.push_back(m);
  }
  return out;
}

// With two, three and four placed days every date under the chart sits under its own point,
// and no date shows twice.
TEST_F(StatsE2ETest, TrendDatesSitUnderTheirPoints) {
  start();
  App& a = state();
  click("nav:/stats");
  setWidth(1280);
  for (int days : {2, 3, 4}) {
    SCOPED_TRACE(::testing::Message() << days << " days");
    a.importedMatches = placedDays(days);
    refreshStats(a);
    a.host->redrawAfter(absl::ZeroDuration());
    reveal("chart:placeTrend");
    const std::vector<PlacePoint>& trend = a.statsPage.snapshot->placeTrend;
    ASSERT_EQ(trend.size(), static_cast<size_t>(days));
    std::vector<std::string> shown;
    for (const TrendTick& t : trendAxisTicks(trend.size())) {
      const std::string& label = trend[t.index].label;
      const std::optional<ui::ItemRect> text = ui::findItem("chartLabel:placeTrend:" + label);
      const std::optional<ui::ItemRect> point =
          ui::findItem("chartPoint:placeTrend:" + std::to_string(t.index));
      ASSERT_TRUE(text.has_value()) << label;
      ASSERT_TRUE(point.has_value()) << t.index;
      EXPECT_LE(text->min.x, point->min.x) << label;
      EXPECT_GE(text->max.x, point->min.x) << label;
      shown.push_back(label);
    }
    EXPECT_EQ(shown.size(), days == 2 ? 2u : 3u);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end()) << "a date twice";
    screenshot("stats_trend_" + std::to_string(days) + "_days");
  }
  // One placed day: the card says that a trend needs two.
  a.importedMatches = placedDays(1);
  refreshStats(a);
  a.host->redrawAfter(absl::ZeroDuration());
  settle();
  EXPECT_FALSE(ui::findItem("chart:placeTrend").has_value());
  screenshotsInEveryLook("stats_trend_one_day");
}

// The update offer that arrives while a hero's history is open waits for it, and opens on its
// own once the history is closed.
TEST_F(StatsE2ETest, UpdateOfferWaitsForTheOpenHistory) {
  start();
  App& a = state();
  a.importedMatches = placedDays(3);
  refreshStats(a);
  click("nav:/stats");
  setWidth(1280);
  reveal("hero-history-TB_BaconShop_HERO_01");
  click("hero-history-TB_BaconShop_HERO_01");
  ASSERT_TRUE(a.statsPage.historyOpen);
  a.update.phase = UpdatePhase::UpToDate;
  a.update.dialogOpen = true;
  a.host->redrawAfter(absl::ZeroDuration());
  const int64_t before = desktop().framesDrawn();
  settle();
  // Settled: no two dialogs closing each other on every frame.
  EXPECT_LT(desktop().framesDrawn() - before, 20);
  EXPECT_TRUE(a.statsPage.historyOpen);
  EXPECT_TRUE(ui::findItem("heroHistoryClose").has_value());
  EXPECT_FALSE(ui::findItem("button:" + msg::UpdateClose()).has_value());
  screenshot("stats_update_waits");
  pressKey(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(a.statsPage.historyOpen);
  EXPECT_TRUE(a.update.dialogOpen);
  ASSERT_TRUE(ui::findItem("button:" + msg::UpdateClose()).has_value());
  screenshot("stats_update_after_history");
  click("button:" + msg::UpdateClose());
  EXPECT_FALSE(a.update.dialogOpen);
}

// Battle tags in Chinese, Korean and Latin letters, read from the archive at start: the banner,
// its avatar letter and the open account select draw every character in every interface
// language.
TEST_F(StatsE2ETest, EveryPlayersNameIsDrawn) {
  const std::vector<std::string> accounts = {"袁少#5900", "막강한바지#33605", "Latin#1234"};
  const char32_t initials[] = {U'袁', U'막', U'L'};
  std::vector<Match> matches = realGames();
  ASSERT_EQ(matches.size(), 3u);
  for (size_t i = 0; i < matches.size(); ++i) {
    matches[i].account = accounts[i];
    matches[i].playerName = accounts[i].substr(0, accounts[i].find('#'));
  }
  ASSERT_TRUE(saveImportedMatches(root_ / "config/mirkle/importedMatches.json", matches).ok());
  start();
  App& a = state();
  ASSERT_EQ(a.statsPage.accounts.size(), 3u);
  click("nav:/stats");
  setWidth(1280);
  for (size_t i = 0; i < accounts.size(); ++i) {
    const std::string& account = accounts[i];
    ASSERT_NE(std::find(a.statsPage.accounts.begin(), a.statsPage.accounts.end(), account),
              a.statsPage.accounts.end())
        << account;
    a.statsPage.account = account;
    refreshStats(a);
    for (const char* language : {"en", "zh-Hans", "ja"}) {
      setLanguage(a, language);
      settle();
      const std::string shot = "stats_name_" + std::to_string(i) + "_" + language;
      screenshot(shot);
      EXPECT_EQ(replacementGlyphsDrawn(), 0) << account << " in " << language;
      // The avatar's letter is drawn at its own size, not scaled up from a smaller face.
      EXPECT_NE(ui::font(ui::FontRole::AvatarLetter)
                    ->FindGlyphNoFallback(static_cast<ImWchar>(initials[i])),
                nullptr)
          << account;
      click("select:##statsAccount");
      screenshot(shot + "_select");
      EXPECT_EQ(replacementGlyphsDrawn(), 0) << "the open select, " << language;
      pressKey(SDL_SCANCODE_ESCAPE);
    }
  }
  setLanguage(a, "en");
}

// Consent given while the game runs in a Wine prefix: with no input at all, the card turns to
// "watching" at the scan after the consent, and to the statistics when the game ends.
TEST_F(StatsE2ETest, TheWaitingCardFollowsTheGameWithoutInput) {
  const fs::path prefix = root_ / "home/.wine";
  const fs::path logs = prefix / "drive_c/Program Files (x86)/Hearthstone/Logs";
  fs::create_directories(logs);
  std::ofstream(logs.parent_path() / "Hearthstone.exe") << "MZ";
  fs::create_directories(prefix / "drive_c/users/player");
  const fs::path game = test_support::fixturePath("logs/bg-converted/battlegrounds_aranna");
  const std::string power = test_support::readFixtureFile(game / "Power.log");
  const size_t half = power.rfind('\n', power.size() / 2) + 1;
  {
    std::ofstream out(logs / "Power.log", std::ios::binary);
    out << power.substr(0, half);
  }
  start();
  App& a = state();
  click("nav:/stats");
  click("button:" + msg::LogConsentAgree());
  ASSERT_TRUE(ui::findItem("button:" + msg::LogScanPick()).has_value());

  // No input from here on: only the loop runs.
  auto idleUntil = [&](const std::function<bool()>& done) {
    const absl::Time until = absl::Now() + absl::Seconds(30);
    while (!done() && absl::Now() < until) desktop().turn(absl::Milliseconds(50));
    return done();
  };
  ASSERT_TRUE(idleUntil([&] { return ui::findItem("button:" + msg::LogScanChange()).has_value(); }))
      << "the card never said it was watching";
  screenshot("stats_watching_wine");
  // The game's logging was switched on in the prefix's own user folder.
  EXPECT_TRUE(
      fs::exists(prefix / "drive_c/users/player/AppData/Local/Blizzard/Hearthstone/log.config"));

  // The game ends: the rest of its log, and the screens it went through.
  {
    std::ofstream out(logs / "Power.log", std::ios::binary | std::ios::app);
    out << power.substr(half);
  }
  fs::copy_file(game / "LoadingScreen.log", logs / "LoadingScreen.log");
  ASSERT_TRUE(idleUntil([&] {
    return a.statsPage.snapshot.has_value() &&
           !ui::findItem("button:" + msg::LogScanChange()).has_value();
  })) << "the statistics never replaced the card; matches: "
      << a.importedMatches.size() << ", scan: " << a.logScan->snapshot().state;
  EXPECT_EQ(a.importedMatches.size(), 1u);
  screenshot("stats_first_match_live");
}

// An idle window that passes midnight moves its window of days on, even when a nearer redraw
// (an art retry) was asked for after the midnight one.
TEST_F(StatsE2ETest, AnIdleWindowRollsOverAtMidnight) {
  ASSERT_TRUE(saveImportedMatches(root_ / "config/mirkle/importedMatches.json", realGames()).ok());
  const absl::TimeZone zone = absl::LocalTimeZone();
  const absl::Time midnight = absl::FromCivil(absl::ToCivilDay(absl::Now(), zone) + 1, zone);
  // Three seconds before the next midnight, running at the real pace.
  const absl::Duration shift = midnight - absl::Seconds(3) - absl::Now();
  auto m = Mirkle::start(mirkleViews(), {.cardDatabase = "http://127.0.0.1:9",
                                         .art = "http://127.0.0.1:9",
                                         .updateCheckAfter = absl::Hours(24),
                                         .prefetchAfter = absl::Hours(24),
                                         .clock = [shift] { return absl::Now() + shift; }});
  ASSERT_TRUE(m.ok()) << m.status();
  m_ = std::move(*m);
  ui::setItemRegistryEnabled(true);
  settle();
  App& a = state();
  click("nav:/stats");
  ASSERT_TRUE(a.statsPage.snapshot.has_value());
  const absl::CivilDay today = a.statsPage.day;
  a.host->redrawAfter(absl::Seconds(1));

  const absl::Time until = absl::Now() + absl::Seconds(10);
  while (a.statsPage.day == today && absl::Now() < until) desktop().turn(absl::Milliseconds(50));
  EXPECT_EQ(a.statsPage.day, today + 1) << "midnight passed unseen";
}

// --- Boards -------------------------------------------------------------------------------

// The comps' card list with minions of one tribe, and the cards of the real games' boards as a
// later season's full list has them: not in the pool, most without a tier.
std::shared_ptr<const std::string> boardsCardList() {
  nlohmann::json cards = nlohmann::json::parse(test_support::compsCardList());
  auto minion = [&](const std::string& id, const std::string& name, std::vector<std::string> races,
                    bool pool, int tier) {
    nlohmann::json c = {{"id", id},       {"dbfId", 700000 + cards.size()},
                        {"name", name},   {"type", "MINION"},
                        {"attack", 2},    {"health", 3},
                        {"races", races}, {"text", "A minion of " + name + "'s season."}};
    if (pool) c["isBattlegroundsPoolMinion"] = true;
    if (tier > 0) c["techLevel"] = tier;
    cards.push_back(c);
  };
  for (int i = 1; i <= 3; ++i)
    minion("TRIBE_MURLOC_" + std::to_string(i), "Murloc", {"MURLOC"}, true, 2);
  minion("TRIBE_DEMON_1", "Demon", {"DEMON"}, true, 3);
  minion("OG_221", "Selfless Hero", {}, false, 0);
  minion("BOT_445", "Mecharoo", {"MECHANICAL"}, false, 0);
  minion("CFM_315", "Alleycat", {"BEAST"}, false, 0);
  minion("CFM_315t", "Tabbycat", {"BEAST"}, false, 1);
  minion("GIL_681", "Nightmare Amalgam", {"ALL"}, false, 0);
  minion("EX1_531", "Scavenging Hyena", {"BEAST"}, false, 0);
  minion("GVG_100", "Floating Watcher", {"DEMON"}, false, 0);
  return std::make_shared<const std::string>(cards.dump());
}

// A made match and the comp and main tribe its board is.
struct MadeBoard {
  std::string comp;  // "" none
  std::string tribe;
  std::vector<std::string> board;
  int place = 0;
  int daysAgo = 0;
  bool friendly = false;
  bool duos = false;
};

const std::vector<std::string> kKnight = {"BG25_009", "BG34_403", "BG25_008"};
const std::vector<std::string> kLeviathan = {"BG35_604", "BG35_602", "BG26_802", "BG36_204"};
const std::vector<std::string> kVolumizer = {"BG26_152", "BG26_ICC_901", "BG34_171", "BG36_366"};
const std::vector<std::string> kMurlocs = {"TRIBE_MURLOC_1", "TRIBE_MURLOC_2", "TRIBE_MURLOC_3"};

std::vector<MadeBoard> madeBoards() {
  return {
      {"undead-eternal-knight", "UNDEAD", kKnight, 1, 1},
      {"undead-eternal-knight", "UNDEAD", kKnight, 3, 2},
      {"undead-eternal-knight", "UNDEAD", kKnight, 2, 3},
      {"undead-eternal-knight", "UNDEAD", kKnight, 0, 4},  // placeless
      {"undead-eternal-knight", "UNDEAD", kKnight, 1, 4, /*friendly=*/true},
      {"undead-eternal-knight", "UNDEAD", {"BG25_009_G", "BG34_403_G", "BG25_008"}, 4, 5},
      {"beasts-leviathan", "BEAST", kLeviathan, 5, 6},
      {"beasts-leviathan", "BEAST", kLeviathan, 4, 7},
      {"mechs-volumizer", "MECHANICAL", kVolumizer, 6, 8},
      {"mechs-volumizer", "MECHANICAL", kVolumizer, 8, 9},
      {"mechs-volumizer", "MECHANICAL", kVolumizer, 7, 10},
      {"mechs-volumizer", "MECHANICAL", kVolumizer, 2, 11, false, /*duos=*/true},
      {"mechs-volumizer", "MECHANICAL", kVolumizer, 1, 200},  // long before the window
      {"quilboar-gem-barrage", "QUILBOAR", {"BG34_684", "BG34_682"}, 1, 12},
      {"", "MURLOC", kMurlocs, 3, 13},
      {"", "MURLOC", kMurlocs, 4, 14},
      {"", "MURLOC", kMurlocs, 5, 15},
      {"", "MIXED", {"TRIBE_MURLOC_1", "TRIBE_DEMON_1"}, 6, 16},
  };
}

// Expected figures of a row, counted from the made matches here rather than by the app.
struct Expected {
  int games = 0, placed = 0, sum = 0, wins = 0, top4 = 0;
  void add(int place) {
    ++games;
    if (place == 0) return;
    ++placed;
    sum += place;
    wins += place == 1;
    top4 += place <= 4;
  }
};

void expectRows(const std::vector<BoardStat>& rows, const std::map<std::string, Expected>& want) {
  std::map<std::string, const BoardStat*> got;
  for (const BoardStat& r : rows) got[r.key] = &r;
  ASSERT_EQ(got.size(), want.size());
  for (const auto& [key, e] : want) {
    ASSERT_TRUE(got.contains(key)) << key;
    const BoardStat& r = *got[key];
    EXPECT_EQ(r.games, e.games) << key;
    EXPECT_EQ(r.placed, e.placed) << key;
    EXPECT_DOUBLE_EQ(r.avg, static_cast<double>(e.sum) / e.placed) << key;
    EXPECT_EQ(r.wins, e.wins) << key;
    EXPECT_EQ(r.top4, e.top4) << key;
  }
}

// The made matches and the real games of the fixtures, recorded before the card list is
// downloaded: the download keeps the old cards of their boards, which draw with art and name.
// The panel's rows equal the archive's counts; every header sorts; a row opens exactly its
// matches; the comps page narrows to the comps played.
TEST_F(StatsE2ETest, BoardsPanelAndTheCompsPlayed) {
  Hosts hosts(true, boardsCardList());
  start(hosts.base());
  App& a = state();
  const absl::Time now = absl::Now();
  std::vector<Match> matches;
  std::map<std::string, Expected> comps, tribes, allTime;
  std::map<std::string, std::vector<absl::Time>> startsOf;  // by "comp:" or "tribe:" key
  int n = 0;
  for (const MadeBoard& b : madeBoards()) {
    Match m;
    m.start = now - absl::Hours(24 * b.daysAgo) - absl::Minutes(++n);
    m.heroID = "H" + std::to_string(n % 5);
    m.place = b.place;
    m.friendly = b.friendly;
    m.duos = b.duos;
    m.boardIDs = b.board;
    m.account = "Me#1234";
    matches.push_back(m);
    if (b.friendly) continue;
    if (!b.comp.empty()) allTime[b.comp].add(b.place);
    if (b.daysAgo > 30) continue;
    if (!b.comp.empty()) {
      comps[b.comp].add(b.place);
      startsOf["comp:" + b.comp].push_back(m.start);
    }
    tribes[b.tribe].add(b.place);
    startsOf["tribe:" + b.tribe].push_back(m.start);
  }
  // The real games: a 2020 board of beasts and Amalgams, and two without a main tribe.
  const std::map<std::string, std::string> realTribes = {
      {"battlegrounds_no_opponent_is_KelThuzad", "BEAST"},
      {"battlegrounds_defeated_after_turn_three", "MIXED"},
      {"battlegrounds_aranna", "MIXED"}};
  std::vector<Match> real = realGames();
  ASSERT_EQ(real.size(), 3u);
  for (size_t i = 0; i < real.size(); ++i) {
    real[i].account = "Me#1234";
    const std::string& tribe = realTribes.at(kRealGames[i]);
    tribes[tribe].add(real[i].place);
    startsOf["tribe:" + tribe].push_back(real[i].start);
    matches.push_back(real[i]);
  }
  ASSERT_TRUE(mergeIntoArchive(a, matches).ok());
  downloadPackage();
  for (const char* old : {"OG_221", "BOT_445", "CFM_315", "CFM_315t", "GIL_681", "EX1_531"}) {
    EXPECT_TRUE(std::any_of(a.cards.boardMinions.begin(), a.cards.boardMinions.end(),
                            [&](const Minion& mn) { return mn.ID == old; }))
        << old << " was not kept";
  }
  ASSERT_TRUE(a.statsPage.snapshot.has_value());
  const StatsSnapshot& s = *a.statsPage.snapshot;
  expectRows(s.comps, comps);
  expectRows(s.tribes, tribes);

  // Each language's package too, so that every look draws the named boards.
  for (const char* language : {"zh-Hans", "ja", "en"}) {
    setLanguage(a, language);
    settle();  // the language's pool is read, and its download started when it has none
    ASSERT_TRUE(turnUntil([&] {
      return !a.cards.pool.empty() && a.dataPage.package.status.State == "ready";
    })) << language;
  }
  click("nav:/stats");
  for (int width : {1280, 970}) {
    setWidth(width);
    reveal("tribe-history-" + s.tribes.back().key);
    screenshotsInEveryLook(std::string("stats_boards_") + (width > 1000 ? "wide" : "narrow"));
  }
  setWidth(1280);

  // Every header of both tables: its natural direction first, flipped on a second click; the
  // rows drawn top to bottom in that order.
  for (const auto& [table, kind] :
       {std::pair{"compTable", HistoryKind::Comp}, std::pair{"tribeTable", HistoryKind::Tribe}}) {
    const bool isComp = kind == HistoryKind::Comp;
    const std::vector<BoardStat>& rows = isComp ? s.comps : s.tribes;
    for (BoardColumn column : kBoardColumns) {
      const std::string header =
          std::string("header:") + table + ":" + std::to_string(static_cast<int>(column));
      for (bool natural : {true, false}) {
        SCOPED_TRACE(header + (natural ? " natural" : " flipped"));
        reveal(header);
        click(header);
        const BoardSortOrder want{column, natural == naturalDescending(column)};
        EXPECT_EQ(isComp ? a.statsPage.compSort : a.statsPage.tribeSort, want);
        float lastY = -1;
        for (int i : sortedBoardOrder(rows, want)) {
          const std::string item =
              (isComp ? "comp-history-" : "tribe-history-") + rows[static_cast<size_t>(i)].key;
          const std::optional<ui::ItemRect> r = ui::findItem(item);
          ASSERT_TRUE(r.has_value()) << item;
          EXPECT_GT(r->min.y, lastY) << item;
          lastY = r->min.y;
        }
      }
    }
  }

  // A row's dialog lists exactly its matches, newest first, each opening its final board.
  for (const std::string& key : {std::string("comp:undead-eternal-knight"),
                                 std::string("tribe:BEAST"), std::string("tribe:MIXED")}) {
    SCOPED_TRACE(key);
    const bool isComp = key.starts_with("comp:");
    const std::string rowKey = key.substr(key.find(':') + 1);
    const std::string item = (isComp ? "comp-history-" : "tribe-history-") + rowKey;
    reveal(item);
    click(item);
    ASSERT_TRUE(a.statsPage.historyOpen);
    const std::vector<RecentMatch> shown =
        historyMatches(&s, isComp ? HistoryKind::Comp : HistoryKind::Tribe, rowKey);
    std::vector<absl::Time> starts = startsOf.at(key);
    std::sort(starts.begin(), starts.end(), std::greater<>());
    ASSERT_EQ(shown.size(), starts.size());
    const ui::ItemRect close = *ui::findItem("heroHistoryClose");
    for (size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].start, starts[i]);
      const std::optional<ui::ItemRect> r =
          ui::findItem("match:" + shown[i].time + ":" + shown[i].heroID);
      ASSERT_TRUE(r.has_value()) << shown[i].time;
      EXPECT_GT(r->min.x, close.max.x - 440) << "drawn outside the dialog";
    }
    screenshot("stats_boards_history_" + rowKey);
    if (key == "tribe:BEAST") {
      // The 2020 game's board: cards of an old season, drawn from what the download kept.
      const auto kel = std::find_if(shown.begin(), shown.end(), [](const RecentMatch& m) {
        return !m.boardIDs.empty() && m.boardIDs[0] == "CFM_315";
      });
      ASSERT_NE(kel, shown.end());
      click("match:" + kel->time + ":" + kel->heroID);
      EXPECT_EQ(a.statsPage.expandedMatch, kel->start);
      ASSERT_TRUE(ui::findItem("board:CFM_315").has_value());
      moveTo(ui::findItem("board:GIL_681")->center());
      screenshotsInEveryLook("stats_boards_old_season");
      pressKey(SDL_SCANCODE_ESCAPE);
    }
    pressKey(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(a.statsPage.historyOpen);
  }

  // The comps page: your record with each comp over every match; "Played by me" keeps exactly
  // the comps with games.
  ASSERT_EQ(a.statsPage.compRecords.size(), allTime.size());
  for (const auto& [id, e] : allTime) {
    const CompRecord& r = a.statsPage.compRecords.at(id);
    EXPECT_EQ(r.games, e.games) << id;
    EXPECT_DOUBLE_EQ(r.avg, static_cast<double>(e.sum) / e.placed) << id;
  }
  click("nav:/comps");
  ASSERT_TRUE(ui::findItem("comp:menagerie").has_value());
  click("compsPlayed");
  EXPECT_TRUE(a.compsPage.filter.playedByMe);
  for (const Comp& c : compTable()) {
    EXPECT_EQ(ui::findItem("comp:" + c.id).has_value(), allTime.contains(c.id)) << c.id;
  }
  screenshotsInEveryLook("comps_played_by_me");
  click("button:" + msg::Reset() + "##compsReset");
  EXPECT_FALSE(a.compsPage.filter.playedByMe);
  EXPECT_TRUE(ui::findItem("comp:menagerie").has_value());
}

}  // namespace
}  // namespace mirkle

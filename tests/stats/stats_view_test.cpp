#include "stats/stats_view.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mirkle {
namespace {

TEST(StatsWide, ThePageWidthDecides) {
  struct Case {
    float page;  // the window less the sidebar and its divider
    bool wide;
  };
  for (const Case& c : {
           Case{779, true},   // a 1000 window beside the sidebar: 779 - 56 = 723
           Case{749, false},  // 693
           Case{780, true},   // a collapsed sidebar leaves the whole window
           Case{750, false},
           Case{756, true},  // exactly 700
           Case{755, false},
       }) {
    EXPECT_EQ(statsWide(c.page), c.wide) << c.page;
  }
}

TEST(PageOf, ClampsTheRequestAndSlicesTheRows) {
  struct Case {
    int rows, requested;
    ListPage want;
  };
  for (const Case& c : {
           Case{25, 0, {0, 3, 0, 10}},
           Case{25, 2, {2, 3, 20, 25}},
           Case{25, 7, {2, 3, 20, 25}},  // a page past the end shows the last
           Case{25, -1, {0, 3, 0, 10}},
           Case{10, 0, {0, 1, 0, 10}},  // exactly one page: no pager
           Case{11, 1, {1, 2, 10, 11}},
           Case{0, 3, {0, 1, 0, 0}},
       }) {
    const ListPage p = pageOf(c.rows, c.requested);
    EXPECT_EQ(p.page, c.want.page) << c.rows << " " << c.requested;
    EXPECT_EQ(p.pages, c.want.pages) << c.rows << " " << c.requested;
    EXPECT_EQ(p.begin, c.want.begin) << c.rows << " " << c.requested;
    EXPECT_EQ(p.end, c.want.end) << c.rows << " " << c.requested;
  }
}

TEST(SettleHeroSort, NewColumnsStartNaturallyAndFlipsStay) {
  HeroSortOrder applied;  // games, most first
  int page = 2;
  // The average place, asked for most first, starts least first: a low average is better.
  applied = settleHeroSort({HeroColumn::Avg, true}, applied, &page);
  EXPECT_EQ(applied, (HeroSortOrder{HeroColumn::Avg, false}));
  EXPECT_EQ(page, 0);
  // A second click on it flips it, and the flip stays.
  page = 1;
  applied = settleHeroSort({HeroColumn::Avg, true}, applied, &page);
  EXPECT_EQ(applied, (HeroSortOrder{HeroColumn::Avg, true}));
  EXPECT_EQ(page, 0);
  // First places: most first.
  applied = settleHeroSort({HeroColumn::Wins, false}, applied, &page);
  EXPECT_EQ(applied, (HeroSortOrder{HeroColumn::Wins, true}));
  // The name: A to Z. Nothing asked anew keeps the page.
  applied = settleHeroSort({HeroColumn::Name, true}, applied, &page);
  EXPECT_EQ(applied, (HeroSortOrder{HeroColumn::Name, false}));
  page = 2;
  EXPECT_EQ(settleHeroSort(applied, applied, &page), applied);
  EXPECT_EQ(page, 2);
}

TEST(SortedHeroOrder, SortsStablyByColumn) {
  auto hero = [](const char* id, const char* name, int games, double avg, int wins, int top4) {
    return HeroStat{.id = id, .name = name, .games = games, .avg = avg, .wins = wins, .top4 = top4};
  };
  const std::vector<HeroStat> heroes = {
      hero("h1", "Beta", 3, 4.0, 1, 2), hero("h2", "Alpha", 5, 2.5, 1, 4),
      hero("h3", "alpha", 3, 6.0, 0, 1), hero("h4", "Gamma", 1, 1.0, 1, 1)};
  const struct {
    HeroSortOrder order;
    std::vector<std::string> want;
  } cases[] = {
      {{HeroColumn::Games, true}, {"h2", "h1", "h3", "h4"}},
      {{HeroColumn::Games, false}, {"h4", "h1", "h3", "h2"}},
      {{HeroColumn::Name, false}, {"h2", "h1", "h4", "h3"}},  // bytes: upper case first
      {{HeroColumn::Avg, false}, {"h4", "h2", "h1", "h3"}},
      {{HeroColumn::Avg, true}, {"h3", "h1", "h2", "h4"}},
      {{HeroColumn::Wins, true}, {"h1", "h2", "h4", "h3"}},
      {{HeroColumn::Top4, true}, {"h2", "h1", "h3", "h4"}},
      {{HeroColumn::Top4, false}, {"h3", "h4", "h1", "h2"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> ids;
    for (int i : sortedHeroOrder(heroes, c.order)) ids.push_back(heroes[static_cast<size_t>(i)].id);
    EXPECT_EQ(ids, c.want) << static_cast<int>(c.order.column)
                           << (c.order.descending ? " desc" : " asc");
  }
}

// The top-4 rate is over placed games, so a row's placeless games do not lower it.
TEST(SortedBoardOrder, SortsStablyByColumnWithTheRateOverPlacedGames) {
  const std::vector<BoardStat> rows = {
      {.key = "a", .name = "Beta", .games = 4, .placed = 2, .avg = 3, .wins = 1, .top4 = 2},
      {.key = "b", .name = "Alpha", .games = 4, .placed = 4, .avg = 5, .wins = 0, .top4 = 3},
      {.key = "c", .name = "Gamma", .games = 1, .placed = 1, .avg = 2, .wins = 1, .top4 = 0},
  };
  struct Case {
    BoardSortOrder order;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {{BoardColumn::Name, false}, {"b", "a", "c"}},
      {{BoardColumn::Games, true}, {"a", "b", "c"}},  // a tie keeps the given order
      {{BoardColumn::Avg, false}, {"c", "a", "b"}},
      {{BoardColumn::Top4Rate, true}, {"a", "b", "c"}},  // 100 %, 75 %, 0 %
      {{BoardColumn::Wins, true}, {"a", "c", "b"}},
      {{BoardColumn::Wins, false}, {"b", "a", "c"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> keys;
    for (int i : sortedBoardOrder(rows, c.order)) keys.push_back(rows[static_cast<size_t>(i)].key);
    EXPECT_EQ(keys, c.want) << static_cast<int>(c.order.column);
  }
  // A new column starts in its natural direction; the same column keeps a flip.
  const BoardSortOrder games{BoardColumn::Games, true};
  EXPECT_EQ(settleBoardSort({BoardColumn::Avg, true}, games),
            (BoardSortOrder{BoardColumn::Avg, false}));
  EXPECT_EQ(settleBoardSort({BoardColumn::Games, false}, games),
            (BoardSortOrder{BoardColumn::Games, false}));
}

TEST(PlaceChart, PlacesAndBars) {
  EXPECT_FLOAT_EQ(placeChartY(1), 0.9375f);
  EXPECT_FLOAT_EQ(placeChartY(8), 0.0625f);
  EXPECT_FLOAT_EQ(placeChartY(4.5), 0.5f);
  // One match in place 3 fills its whole track; a single count is its own scale.
  const std::array<int, 8> one = {0, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_FLOAT_EQ(placeBarShare(1, one), 1.0f);
  EXPECT_FLOAT_EQ(placeBarShare(0, one), 0.0f);
  const std::array<int, 8> some = {4, 2, 0, 0, 0, 0, 0, 1};
  EXPECT_FLOAT_EQ(placeBarShare(2, some), 0.5f);
  EXPECT_FLOAT_EQ(placeBarShare(1, some), 0.25f);
}

// Each date sits under its own point: two points show two dates, and an even count puts the
// middle date at its point's x, not halfway.
TEST(PlaceChart, AxisDatesSitUnderTheirPoints) {
  struct Case {
    size_t n;
    std::vector<TrendTick> ticks;
  };
  const Case cases[] = {
      {1, {}},
      {2, {{0, 0}, {1, 1}}},
      {3, {{0, 0}, {1, 0.5f}, {2, 1}}},
      {4, {{0, 0}, {2, 2.0f / 3}, {3, 1}}},
      {5, {{0, 0}, {2, 0.5f}, {4, 1}}},
      {30, {{0, 0}, {15, 15.0f / 29}, {29, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(trendAxisTicks(c.n), c.ticks) << c.n;
}

}  // namespace
}  // namespace mirkle

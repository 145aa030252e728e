#pragma once

// The stats page's rules that need no window: layout choice, paging, the hero table's sort
// order, and the colours and coordinates the page draws with (as 0xRRGGBB).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "stats/stats.h"

namespace mirkle {

// Lists of the stats page show this many rows per page.
inline constexpr int kStatsPageRows = 10;

// The wide layout (four tiles a row, trend and distribution side by side): the page beside the
// sidebar, less its padding, holds at least 700 points.
bool statsWide(float pageWidth);

// One page of a list: the page shown (the requested one clamped to the pages there are), how
// many pages (at least 1), and the rows [begin, end) on it.
struct ListPage {
  int page = 0;
  int pages = 1;
  int begin = 0;
  int end = 0;
};
ListPage pageOf(int rows, int requested, int perPage = kStatsPageRows);

// The hero table's columns, in their order on screen.
enum class HeroColumn { Name, Avg, Games, Wins, Top4 };
inline constexpr std::array<HeroColumn, 5> kHeroColumns = {
    HeroColumn::Name, HeroColumn::Avg, HeroColumn::Games, HeroColumn::Wins, HeroColumn::Top4};

// Counts sort most first; the name and the average place (lower is better) least first.
bool naturalDescending(HeroColumn column);

struct HeroSortOrder {
  HeroColumn column = HeroColumn::Games;
  bool descending = true;
  friend bool operator==(const HeroSortOrder&, const HeroSortOrder&) = default;
};

// The hero table's rows in `order` (indexes into `heroes`), by a stable sort: the name by its
// bytes, the others by their figure. Ties keep the given order.
std::vector<int> sortedHeroOrder(const std::vector<HeroStat>& heroes, HeroSortOrder order);

// The comp and tribe tables' columns, in their order on screen.
enum class BoardColumn { Name, Games, Avg, Top4Rate, Wins };
inline constexpr std::array<BoardColumn, 5> kBoardColumns = {
    BoardColumn::Name, BoardColumn::Games, BoardColumn::Avg, BoardColumn::Top4Rate,
    BoardColumn::Wins};

bool naturalDescending(BoardColumn column);

struct BoardSortOrder {
  BoardColumn column = BoardColumn::Games;
  bool descending = true;
  friend bool operator==(const BoardSortOrder&, const BoardSortOrder&) = default;
};

// The rows of a comp or tribe table in `order`, by a stable sort as sortedHeroOrder.
std::vector<int> sortedBoardOrder(const std::vector<BoardStat>& rows, BoardSortOrder order);

// Settles an edit of the table's sort: a new column starts in its natural direction, a second
// click on the same column keeps the flipped direction. Returns the order to apply; `*page`
// returns to the first when the order changed.
HeroSortOrder settleHeroSort(HeroSortOrder requested, const HeroSortOrder& applied, int* page);
// The same for a comp or tribe table, which has no pages.
BoardSortOrder settleBoardSort(BoardSortOrder requested, const BoardSortOrder& applied);

// Where the trend chart draws a place, 0 at the bottom and 1 at the top: place 1 at 0.9375,
// place 8 at 0.0625.
float placeChartY(double place);

// The points of a trend of `n` points (at least 2) that carry a date under the x axis: the
// first, the middle one (n / 2) and the last, each with its own x (i / (n - 1)), so a label
// sits under its point; the middle is left out where it is an end point (n = 2).
struct TrendTick {
  size_t index = 0;
  float x = 0;
  friend bool operator==(const TrendTick&, const TrendTick&) = default;
};
std::vector<TrendTick> trendAxisTicks(size_t n);

// The distribution's bar for `count` as a share of its track: counts over the largest (or over
// 1 while the largest is below 2).
float placeBarShare(int count, const std::array<int, 8>& places);

}  // namespace mirkle

#include "stats/stats_view.h"

#include <algorithm>
#include <charconv>
#include <numeric>

namespace mirkle {

bool statsWide(float pageWidth) {
  constexpr float kPagePadding = 56, kWideContent = 700;
  return pageWidth - kPagePadding >= kWideContent;
}

ListPage pageOf(int rows, int requested, int perPage) {
  ListPage p;
  rows = std::max(rows, 0);
  p.pages = std::max(1, (rows + perPage - 1) / perPage);
  p.page = std::clamp(requested, 0, p.pages - 1);
  p.begin = std::min(p.page * perPage, rows);
  p.end = std::min(p.begin + perPage, rows);
  return p;
}

bool naturalDescending(HeroColumn column) {
  return column != HeroColumn::Name && column != HeroColumn::Avg;
}

namespace {

// The indexes of `items` by a stable sort on `field`, most first when `descending`.
template <typename T, typename Field>
std::vector<int> stableOrder(const std::vector<T>& items, bool descending, Field field) {
  std::vector<int> rows(items.size());
  std::iota(rows.begin(), rows.end(), 0);
  std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
    const T& ia = items[static_cast<size_t>(a)];
    const T& ib = items[static_cast<size_t>(b)];
    return descending ? field(ib) < field(ia) : field(ia) < field(ib);
  });
  return rows;
}

// A new column starts in its natural direction; the same column keeps the flipped one.
template <typename Order>
Order settleSort(Order requested, const Order& applied) {
  if (requested.column != applied.column)
    requested.descending = naturalDescending(requested.column);
  return requested;
}

}  // namespace

std::vector<int> sortedHeroOrder(const std::vector<HeroStat>& heroes, HeroSortOrder order) {
  auto sortBy = [&](auto field) { return stableOrder(heroes, order.descending, field); };
  switch (order.column) {
    case HeroColumn::Name:
      return sortBy([](const HeroStat& h) -> const std::string& { return h.name; });
    case HeroColumn::Avg:
      return sortBy([](const HeroStat& h) { return h.avg; });
    case HeroColumn::Games:
      return sortBy([](const HeroStat& h) { return h.games; });
    case HeroColumn::Wins:
      return sortBy([](const HeroStat& h) { return h.wins; });
    case HeroColumn::Top4:
      return sortBy([](const HeroStat& h) { return h.top4; });
  }
  return {};
}

bool naturalDescending(BoardColumn column) {
  return column != BoardColumn::Name && column != BoardColumn::Avg;
}

std::vector<int> sortedBoardOrder(const std::vector<BoardStat>& rows, BoardSortOrder order) {
  auto sortBy = [&](auto field) { return stableOrder(rows, order.descending, field); };
  switch (order.column) {
    case BoardColumn::Name:
      return sortBy([](const BoardStat& b) -> const std::string& { return b.name; });
    case BoardColumn::Games:
      return sortBy([](const BoardStat& b) { return b.games; });
    case BoardColumn::Avg:
      return sortBy([](const BoardStat& b) { return b.avg; });
    case BoardColumn::Top4Rate:
      return sortBy([](const BoardStat& b) { return b.top4Rate(); });
    case BoardColumn::Wins:
      return sortBy([](const BoardStat& b) { return b.wins; });
  }
  return {};
}

HeroSortOrder settleHeroSort(HeroSortOrder requested, const HeroSortOrder& applied, int* page) {
  if (requested == applied) return applied;
  *page = 0;
  return settleSort(requested, applied);
}

BoardSortOrder settleBoardSort(BoardSortOrder requested, const BoardSortOrder& applied) {
  if (requested == applied) return applied;
  return settleSort(requested, applied);
}

// Each place takes an eighth of the height, so an average of 4.5 lands at 0.5.
float placeChartY(double place) { return static_cast<float>((place - 8.5) * -0.125); }

std::vector<TrendTick> trendAxisTicks(size_t n) {
  if (n < 2) return {};
  const auto x = [n](size_t i) { return static_cast<float>(i) / static_cast<float>(n - 1); };
  std::vector<TrendTick> ticks = {{0, 0}};
  if (const size_t mid = n / 2; mid > 0 && mid < n - 1) ticks.push_back({mid, x(mid)});
  ticks.push_back({n - 1, 1});
  return ticks;
}

float placeBarShare(int count, const std::array<int, 8>& places) {
  int scale = *std::max_element(places.begin(), places.end());
  // Keeps an all-zero distribution from dividing by zero.
  if (scale < 2) scale = 1;
  return std::clamp(static_cast<float>(count) / static_cast<float>(scale), 0.0f, 1.0f);
}

}  // namespace mirkle

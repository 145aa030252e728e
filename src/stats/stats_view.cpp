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

std::vector<int> sortedHeroOrder(const std::vector<HeroStat>& heroes, HeroSortOrder order) {
  std::vector<int> rows(heroes.size());
  std::iota(rows.begin(), rows.end(), 0);
  auto sortBy = [&](auto field) {
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
      const HeroStat& ha = heroes[static_cast<size_t>(a)];
      const HeroStat& hb = heroes[static_cast<size_t>(b)];
      return order.descending ? field(hb) < field(ha) : field(ha) < field(hb);
    });
  };
  switch (order.column) {
    case HeroColumn::Name:
      sortBy([](const HeroStat& h) -> const std::string& { return h.name; });
      break;
    case HeroColumn::Avg:
      sortBy([](const HeroStat& h) { return h.avg; });
      break;
    case HeroColumn::Games:
      sortBy([](const HeroStat& h) { return h.games; });
      break;
    case HeroColumn::Wins:
      sortBy([](const HeroStat& h) { return h.wins; });
      break;
    case HeroColumn::Top4:
      sortBy([](const HeroStat& h) { return h.top4; });
      break;
  }
  return rows;
}

HeroSortOrder settleHeroSort(HeroSortOrder requested, const HeroSortOrder& applied, int* page) {
  if (requested == applied) return applied;
  if (requested.column != applied.column)
    requested.descending = naturalDescending(requested.column);
  *page = 0;
  return requested;
}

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
  if (scale < 2) scale = 1;
  return std::clamp(static_cast<float>(count) / static_cast<float>(scale), 0.0f, 1.0f);
}

}  // namespace mirkle

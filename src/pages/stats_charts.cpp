// The placement trend and the distribution of places.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <imgui.h>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "locales/catalog_gen.h"
#include "pages/state_panels.h"
#include "pages/stats_colors.h"
#include "pages/stats_panels.h"
#include "pages/stats_pieces.h"
#include "stats/stats_view.h"
#include "ui/chart.h"
#include "ui/fonts.h"
#include "ui/layout.h"
#include "ui/measured.h"
#include "ui/widgets.h"

namespace mirkle {
namespace {

constexpr float kDuoGap = 12;
constexpr float kTrackHeight = 16;
constexpr float kTrackRadius = 5;

void placeTrendPanel(App& a, float minHeight) {
  const StatsSnapshot& s = *a.statsPage.snapshot;
  const std::vector<PlacePoint>& trend = s.placeTrend;
  const ui::Theme& th = ui::currentTheme();
  if (trend.size() < 2) {
    // One placed day is a game on the page but no line yet: say what the chart waits for.
    const std::string why = trend.empty() ? msg::PlaceTrendEmpty(s.windowDays)
                                          : msg::PlaceTrendNeedsTwoDays(s.windowDays);
    statsPanel(
        "##trend", msg::PlaceTrendTitle(), msg::RangeDays(s.windowDays),
        [&] { smallText(why, th.TextMuted); }, minHeight);
    return;
  }
  statsPanel(
      "##trend", msg::PlaceTrendTitle(), msg::PlaceTrendSub(s.windowDays),
      [&] {
        const size_t n = trend.size();
        std::vector<ImVec2> points;
        points.reserve(n);
        for (size_t i = 0; i < n; ++i) {
          points.push_back(
              {static_cast<float>(i) / static_cast<float>(n - 1), placeChartY(trend[i].avg)});
        }
        std::vector<ui::ChartTick> yTicks;
        for (int p = 1; p <= 8; ++p) yTicks.push_back({placeChartY(p), std::to_string(p)});
        std::vector<ui::ChartTick> xTicks;
        for (const TrendTick& t : trendAxisTicks(n)) xTicks.push_back({t.x, trend[t.index].label});
        const ui::LineChartLook look{.height = 200, .line = palette::kGold.now()};
        int& sel = a.statsPage.pos.statSel;
        if (std::optional<ui::ChartPoint> p =
                ui::lineChart("placeTrend", points, yTicks, xTicks, look, &sel)) {
          const PlacePoint& pt = trend[static_cast<size_t>(sel)];
          ui::pointTooltip(
              *p, absl::StrFormat("%s · %.1f (%s)", pt.label, pt.avg, msg::GamesCount(pt.games)));
        }
      },
      minHeight);
}

void placeDistPanel(App& a, float minHeight) {
  const StatsSnapshot& s = *a.statsPage.snapshot;
  const ui::Theme& th = ui::currentTheme();
  statsPanel(
      "##dist", msg::PlaceDistTitle(), msg::PlaceDistSub(s.windowDays, s.placedCount),
      [&] {
        float countW = 0;
        {
          ui::FontScope font(ui::FontRole::MonoCaption);
          countW = ui::textWidth(msg::GamesCount(s.placedCount)) + 2;
        }
        ui::Column column({.padding = {4, 0, 0, 0}, .gap = 9});
        for (int p = 1; p <= 8; ++p) {
          const int count = s.places[static_cast<size_t>(p - 1)];
          ui::Row row(kTrackHeight);
          {
            ui::FontScope font(ui::FontRole::Mono);
            row.next(ImGui::GetTextLineHeight());
            ui::text(absl::StrCat("#", p), th.TextMuted);
          }
          const float trackX = row.width() > 0 ? 26 + 10 : 0;
          const float trackW = std::max(0.0f, row.width() - trackX - 10 - countW);
          row.next(kTrackHeight, trackX - ImGui::GetItemRectSize().x);
          const ImVec2 min = ImGui::GetCursorScreenPos();
          ImGui::Dummy({trackW, kTrackHeight});
          ImDrawList* dl = ImGui::GetWindowDrawList();
          dl->AddRectFilled(min, {min.x + trackW, min.y + kTrackHeight},
                            ui::scaleAlpha(th.Border, 0.4f), kTrackRadius);
          const float share = placeBarShare(count, s.places);
          if (share > 0) {
            dl->AddRectFilled(min, {min.x + trackW * share, min.y + kTrackHeight},
                              placeBarColor(p).now(), kTrackRadius);
          }
          ui::FontScope font(ui::FontRole::MonoCaption);
          const std::string label = msg::GamesCount(count);
          row.nextRight({countW, ImGui::GetTextLineHeight()});
          ui::text(label, th.TextMuted);
        }
      },
      minHeight);
}

}  // namespace

void statsDuo(App& a, bool wide) {
  if (!wide) {
    ui::Column column({.gap = kDuoGap});
    placeTrendPanel(a, 0);
    placeDistPanel(a, 0);
    return;
  }
  // Side by side at 16 : 10 and of one height: each grows to the taller of the two as last drawn,
  // measured anew for each snapshot and width.
  const float avail = ImGui::GetContentRegionAvail().x - kDuoGap;
  const float trendW = std::floor(avail * 16 / 26);
  StatsDuoFit& fit = a.statsPage.duoFit;
  if (fit.statsVersion != a.statsPage.version || fit.width != avail) {
    fit = {a.statsPage.version, avail, 0};
  }
  float& height = fit.height;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  float tallest = 0;
  ImGui::BeginGroup();
  {
    ui::Column left({.maxWidth = trendW});
    placeTrendPanel(a, height);
  }
  tallest = std::max(tallest, ImGui::GetItemRectSize().y);
  ImGui::SetCursorScreenPos({start.x + trendW + kDuoGap, start.y});
  {
    ui::Column right({.maxWidth = avail - trendW});
    placeDistPanel(a, height);
  }
  tallest = std::max(tallest, ImGui::GetItemRectSize().y);
  ImGui::EndGroup();
  // The other panel catches up on the next frame.
  ui::keepMeasured(height, tallest);
}

}  // namespace mirkle

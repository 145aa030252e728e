#include "ui/chart.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <imgui_internal.h>

#include "absl/strings/str_cat.h"
#include "ui/draw_util.h"
#include "ui/fonts.h"
#include "ui/item_registry.h"
#include "ui/layout.h"
#include "ui/monotone_curve.h"

namespace mirkle::ui {
namespace {

using detail::withAlpha;

constexpr float kAxisGap = 8;    // between the y labels and the plot, the plot and the x labels
constexpr float kPlotInset = 6;  // keeps the marker and the line's ends inside the plot

// Fills between a polyline and a horizontal baseline below it, one quad per segment (the
// region is not convex, so ImGui's convex fill cannot take it).
void fillUnder(ImDrawList* dl, const std::vector<ImVec2>& line, float baseline, Color color) {
  // Without anti-aliasing, or each quad's soft edge shows as a seam between neighbours.
  const ImDrawListFlags flags = dl->Flags;
  dl->Flags &= ~ImDrawListFlags_AntiAliasedFill;
  // Written as i + 1 < size because size() - 1 would wrap around on an empty line.
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    dl->AddQuadFilled(line[i], line[i + 1], {line[i + 1].x, baseline}, {line[i].x, baseline},
                      color);
  }
  // The draw list is shared by the whole window, so its flags must be put back.
  dl->Flags = flags;
}

// Compares horizontal distance only, so the pointer need not be near the line. A tie keeps the
// earlier point: between x = 10 and x = 20, a pointer at 15 picks the first. The result indexes a
// point only if `screen` is not empty.
int nearestByX(std::span<const ImVec2> screen, float x) {
  int best = 0;
  for (int i = 1; i < static_cast<int>(screen.size()); ++i) {
    if (std::abs(screen[static_cast<size_t>(i)].x - x) <
        std::abs(screen[static_cast<size_t>(best)].x - x)) {
      best = i;
    }
  }
  return best;
}

// ImGui's key repeat is on by default, so a held arrow keeps stepping.
bool keyPressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key)); }

}  // namespace

std::optional<ChartPoint> lineChart(const char* id, std::span<const ImVec2> points,
                                    std::span<const ChartTick> yTicks,
                                    std::span<const ChartTick> xTicks, const LineChartLook& look,
                                    int* selected) {
  const Theme& th = currentTheme();
  FontScope font(FontRole::Tiny);
  const float lineH = ImGui::GetTextLineHeight();
  float labelW = 0;
  for (const ChartTick& t : yTicks) labelW = std::max(labelW, textWidth(t.label));

  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::InvisibleButton(id, {width, look.height});
  const bool hovered = ImGui::IsItemHovered();
  const bool focused = ImGui::IsItemFocused();
  // The pointer leaving takes the selection it made with it; one the keys made stays.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID hoverKey = ImGui::GetItemID();
  const ImGuiID byPointerKey = ImGui::GetID(absl::StrCat(id, "##byPointer").c_str());
  if (storage->GetBool(hoverKey) && !hovered && storage->GetBool(byPointerKey)) *selected = -1;
  storage->SetBool(hoverKey, hovered);
  noteItem(std::string("chart:").append(id), min, {min.x + width, min.y + look.height});

  const ImVec2 plotMin{min.x + labelW + kAxisGap, min.y + lineH / 2};
  const ImVec2 plotMax{min.x + width, min.y + look.height - lineH - kAxisGap};
  auto toScreen = [&](ImVec2 p) {
    return ImVec2{plotMin.x + kPlotInset + p.x * (plotMax.x - plotMin.x - 2 * kPlotInset),
                  plotMax.y - p.y * (plotMax.y - plotMin.y)};
  };

  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (const ChartTick& t : yTicks) {
    const float y = toScreen({0, t.at}).y;
    dl->AddLine({plotMin.x, y}, {plotMax.x, y}, th.Border);
    dl->AddText({plotMin.x - kAxisGap - textWidth(t.label), y - lineH / 2}, th.TextMuted,
                t.label.c_str());
  }
  for (const ChartTick& t : xTicks) {
    const float w = textWidth(t.label);
    const float x = std::clamp(toScreen({t.at, 0}).x - w / 2, plotMin.x, plotMax.x - w);
    dl->AddText({x, plotMax.y + kAxisGap}, th.TextMuted, t.label.c_str());
    if (itemRegistryEnabled()) {
      noteItem(absl::StrCat("chartLabel:", id, ":", t.label), {x, plotMax.y + kAxisGap},
               {x + w, plotMax.y + kAxisGap + lineH});
    }
  }

  std::vector<ImVec2> screen;
  screen.reserve(points.size());
  for (ImVec2 p : points) screen.push_back(toScreen(p));
  if (itemRegistryEnabled()) {
    for (size_t i = 0; i < screen.size(); ++i) {
      noteItem(absl::StrCat("chartPoint:", id, ":", i), screen[i], screen[i]);
    }
  }
  if (!screen.empty()) {
    const std::vector<ImVec2> curve = monotonePolyline(screen);
    fillUnder(dl, curve, plotMax.y,
              withAlpha(look.line, static_cast<uint8_t>(look.areaAlpha * 255.0f)));
    dl->AddPolyline(curve.data(), static_cast<int>(curve.size()), look.line, ImDrawFlags_None,
                    look.lineWidth);
  }

  const int n = static_cast<int>(screen.size());
  if (n > 0) {
    if (hovered && ImGui::GetIO().MousePos.x >= plotMin.x) {
      const int near = nearestByX(screen, ImGui::GetIO().MousePos.x);
      // Only a moving mouse takes the selection, so the arrow keys work under a resting one.
      if (*selected < 0 || *selected >= n || ImGui::GetIO().MouseDelta.x != 0 ||
          ImGui::GetIO().MouseDelta.y != 0) {
        *selected = near;
        storage->SetBool(byPointerKey, true);
      }
    }
    if (hovered || focused) {
      const bool left = keyPressed(ImGuiKey_LeftArrow);
      const bool right = keyPressed(ImGuiKey_RightArrow);
      if (left || right) {
        if (*selected < 0 || *selected >= n) {
          *selected = left ? n - 1 : 0;
        } else {
          *selected = std::clamp(*selected + (right ? 1 : -1), 0, n - 1);
        }
        storage->SetBool(byPointerKey, false);
        // The arrows belong to the chart now, not to keyboard navigation.
        ImGui::NavMoveRequestCancel();
      }
    }
  }
  if (*selected < 0 || *selected >= n) return std::nullopt;
  const ImVec2 p = screen[static_cast<size_t>(*selected)];
  dl->AddLine({p.x, plotMin.y}, {p.x, plotMax.y}, th.Border, 1);
  dl->AddCircleFilled(p, look.markerSize / 2, look.line);
  return ChartPoint{p, min, {min.x + width, min.y + look.height}};
}

void sparkline(std::span<const float> values, Color color, float height, float width) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::Dummy({w, height});
  // The space is already taken, so the layout does not depend on the data. A single value would
  // make the divisor `n` zero.
  if (values.size() < 2) return;
  constexpr float kInset = 2;
  std::vector<ImVec2> pts;
  pts.reserve(values.size());
  const float n = static_cast<float>(values.size() - 1);
  for (size_t i = 0; i < values.size(); ++i) {
    // The inset leaves room for the stroke: at height 24, value 1 lies 2 below the top, 0.5 at 12
    // and 0 at 22.
    pts.push_back(
        {min.x + kInset + static_cast<float>(i) / n * (w - 2 * kInset),
         min.y + height - kInset - std::clamp(values[i], 0.0f, 1.0f) * (height - 2 * kInset)});
  }
  const std::vector<ImVec2> curve = monotonePolyline(pts);
  ImGui::GetWindowDrawList()->AddPolyline(curve.data(), static_cast<int>(curve.size()), color,
                                          ImDrawFlags_None, width);
}

void pointTooltip(const ChartPoint& point, std::string_view text) {
  const Theme& th = currentTheme();
  FontScope font(FontRole::Caption);
  constexpr float kPadX = 8, kPadY = 3, kRadius = 6, kGap = 8;
  const ImVec2 size{textWidth(text) + 2 * kPadX, ImGui::GetTextLineHeight() + 2 * kPadY};
  ImVec2 pos{point.at.x - size.x / 2, point.at.y - kGap - size.y};
  // Flips below the point when there is no room above. For a box 20 high, a point 30 below the
  // chart's top leaves it at 2, while one at 20 would give -8 and moves it to 28.
  if (pos.y < point.chartMin.y) pos.y = point.at.y + kGap;
  // The inner max keeps the clamp's bounds in order when the box is wider than the chart; it then
  // starts at the chart's left edge.
  pos.x =
      std::clamp(pos.x, point.chartMin.x, std::max(point.chartMin.x, point.chartMax.x - size.x));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(pos, {pos.x + size.x, pos.y + size.y}, th.Background, kRadius);
  dl->AddRect(pos, {pos.x + size.x, pos.y + size.y}, th.Border, kRadius);
  dl->AddText({pos.x + kPadX, pos.y + kPadY}, th.Text, text.data(), text.data() + text.size());
}

}  // namespace mirkle::ui

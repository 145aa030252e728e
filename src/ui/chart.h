#pragma once

// Charts of the kit: a line chart with axes, area, a monotone curve and a selectable point,
// and the small sparkline of a figure tile. Points are given in unit space (x and y in 0..1,
// y up), so the same chart draws at any size.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/theme.h"

namespace mirkle::ui {

// An axis label at a unit position.
struct ChartTick {
  float at = 0;
  std::string label;
};

struct LineChartLook {
  float height = 200;
  Color line = 0;
  float lineWidth = 2;
  float areaAlpha = 0.14f;  // the area under the line: the line colour at this opacity
  float markerSize = 9;     // the selected point's marker, a circle this wide
};

// The selected point of a chart on screen, with the chart's box.
struct ChartPoint {
  ImVec2 at;
  ImVec2 chartMin, chartMax;
};

// A line chart across the available width: y labels on the left with a grid line each, x
// labels along the bottom, the area under the curve, the curve. The mouse over the plot selects
// the point nearest in x; Left and Right step the selection while the chart is hovered or has
// keyboard focus; the pointer leaving clears the selection it made (one the keys made stays). The
// selection lives in `*selected` (-1: none). When it is a valid index the
// chart draws a vertical rule and a marker there and returns the point, where the caller may
// anchor a tooltip. Registers as "chart:<id>".
std::optional<ChartPoint> lineChart(const char* id, std::span<const ImVec2> points,
                                    std::span<const ChartTick> yTicks,
                                    std::span<const ChartTick> xTicks, const LineChartLook& look,
                                    int* selected);

// A sparkline across the available width and `height` high, inset by 2: the values (0 at the
// bottom, 1 at the top) evenly spread and joined by a monotone curve of `width`. Fewer than two
// values leave the box empty.
void sparkline(std::span<const float> values, Color color, float height, float width = 1.5f);

// A one-line tooltip just above the point (below it when the chart has no room above), kept
// within the chart's width: size 11, the theme's background with a 1-point border, radius 6.
// Drawn with the chart's window, so it never floats over a dialog.
void pointTooltip(const ChartPoint& point, std::string_view text);

}  // namespace mirkle::ui

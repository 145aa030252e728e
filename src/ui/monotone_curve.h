#pragma once

// A monotone cubic curve through points ordered by x (Steffen's method, as the usual
// "monotone-x" curve of chart libraries): it passes through every point and never overshoots
// between two of them, so a chart of places never shows a place that was not there.

#include <span>
#include <vector>

#include <imgui.h>

namespace mirkle::ui {

// The slope (dy/dx) of the curve at each point. Points must have increasing x. At an inner
// point the slope is 0 where the secants on its sides differ in sign or one is 0, else
// 2·min(|s0|, |s1|, |p|/2) with their sign, p = (h1·s0 + h0·s1) / (h0 + h1); at an end it is
// (3·secant − the neighbour's slope) / 2. Two points give the straight line.
std::vector<float> monotoneSlopes(std::span<const ImVec2> points);

// The curve as a polyline: the points themselves and `perSegment` − 1 samples of each cubic
// Hermite segment between them, every sample between its segment's two points.
std::vector<ImVec2> monotonePolyline(std::span<const ImVec2> points, int perSegment = 12);

}  // namespace mirkle::ui

#include "ui/monotone_curve.h"

#include <algorithm>
#include <cmath>

namespace mirkle::ui {

std::vector<float> monotoneSlopes(std::span<const ImVec2> points) {
  const size_t n = points.size();
  std::vector<float> slopes(n, 0.0f);
  if (n < 2) return slopes;
  auto secant = [&](size_t i) {
    const float h = points[i + 1].x - points[i].x;
    return h != 0 ? (points[i + 1].y - points[i].y) / h : 0.0f;
  };
  if (n == 2) {
    slopes[0] = slopes[1] = secant(0);
    return slopes;
  }
  for (size_t i = 1; i + 1 < n; ++i) {
    const float h0 = points[i].x - points[i - 1].x;
    const float h1 = points[i + 1].x - points[i].x;
    const float s0 = secant(i - 1);
    const float s1 = secant(i);
    // The slope stays at its initial 0 at a peak, a valley or a flat side, which keeps the curve
    // from overshooting there.
    if (s0 * s1 <= 0 || h0 + h1 == 0) continue;
    const float p = (h1 * s0 + h0 * s1) / (h0 + h1);
    // With equal spacing, secants 2 and 3 give p = 2.5 and slope 2.5; secants 1 and 8 give p =
    // 4.5, but the smaller secant limits the slope to 2.
    const float m = 2 * std::min({std::abs(s0), std::abs(s1), std::abs(p) / 2});
    slopes[i] = s0 > 0 ? m : -m;
  }
  // The end slopes use their inner neighbours, so they must follow the loop.
  slopes[0] = (3 * secant(0) - slopes[1]) / 2;
  slopes[n - 1] = (3 * secant(n - 2) - slopes[n - 2]) / 2;
  return slopes;
}

std::vector<ImVec2> monotonePolyline(std::span<const ImVec2> points, int perSegment) {
  std::vector<ImVec2> out;
  if (points.empty()) return out;
  const std::vector<float> m = monotoneSlopes(points);
  perSegment = std::max(perSegment, 1);
  out.reserve((points.size() - 1) * static_cast<size_t>(perSegment) + 1);
  out.push_back(points[0]);
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const ImVec2 a = points[i];
    const ImVec2 b = points[i + 1];
    const float h = b.x - a.x;
    for (int k = 1; k <= perSegment; ++k) {
      const float t = static_cast<float>(k) / static_cast<float>(perSegment);
      const float t2 = t * t;
      const float t3 = t2 * t;
      // Cubic Hermite basis.
      const float h00 = 2 * t3 - 3 * t2 + 1;
      const float h10 = t3 - 2 * t2 + t;
      const float h01 = -2 * t3 + 3 * t2;
      const float h11 = t3 - t2;
      const float y = h00 * a.y + h10 * h * m[i] + h01 * b.y + h11 * h * m[i + 1];
      // The slopes keep each segment between its ends; rounding may not step outside them.
      out.push_back({a.x + h * t, std::clamp(y, std::min(a.y, b.y), std::max(a.y, b.y))});
    }
  }
  return out;
}

}  // namespace mirkle::ui

#pragma once

#include <string_view>
#include <vector>

#include "absl/status/statusor.h"

namespace mirkle::ui {

// SVG path data ("d" attribute) turned into polylines: every curve and arc is flattened so the
// drawing layer only strokes and fills point lists. Pure logic: no ImGui here.

struct PathPoint {
  float x = 0;
  float y = 0;
  friend bool operator==(const PathPoint&, const PathPoint&) = default;
};

// One subpath: the points in drawing order. A closed subpath does not repeat its first point
// at the end; the closing segment is implied by `closed`.
struct Subpath {
  std::vector<PathPoint> points;
  bool closed = false;
};

// Largest distance, in path units, between a flattened curve and the true curve. Icons live in
// a 24 × 24 box and are drawn at 12 to 48 pixels, so 0.05 units stays well under a pixel.
inline constexpr float kIconFlatness = 0.05f;

// Parses path data with every command (M L H V C S Q T A Z in absolute and relative form),
// implicit repeated commands, and the compact number syntax ("1.5.5" is 1.5 then .5, "1-2" is
// 1 then -2, flags of arcs may touch: "a5 5 0 1110 0"). `tolerance` bounds the flattening
// error. A subpath that only moves (a moveto with nothing drawn) is dropped. Malformed data is
// an InvalidArgument error naming the problem and its byte offset.
absl::StatusOr<std::vector<Subpath>> parseSvgPath(std::string_view data,
                                                  float tolerance = kIconFlatness);

}  // namespace mirkle::ui

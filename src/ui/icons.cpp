#include "ui/icons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>

#include <imgui_internal.h>

#include <fmt/format.h>

namespace mirkle::ui {
namespace {

constexpr float kBox = 24;

// Path data in the 24 × 24 box; y grows downwards. Strokes keep 1 unit clear of the edges so
// the 2-unit stroke stays inside the box.
constexpr std::array<IconDrawing, 15> kDrawings = {{
    {"compendium",
     "M4.5 3h4A1.5 1.5 0 0 1 10 4.5v4A1.5 1.5 0 0 1 8.5 10h-4A1.5 1.5 0 0 1 3 8.5v-4"
     "A1.5 1.5 0 0 1 4.5 3z"
     "M15.5 3h4A1.5 1.5 0 0 1 21 4.5v4a1.5 1.5 0 0 1-1.5 1.5h-4A1.5 1.5 0 0 1 14 8.5v-4"
     "A1.5 1.5 0 0 1 15.5 3z"
     "M4.5 14h4a1.5 1.5 0 0 1 1.5 1.5v4A1.5 1.5 0 0 1 8.5 21h-4A1.5 1.5 0 0 1 3 19.5v-4"
     "A1.5 1.5 0 0 1 4.5 14z"
     "m11 0h4a1.5 1.5 0 0 1 1.5 1.5v4a1.5 1.5 0 0 1-1.5 1.5h-4a1.5 1.5 0 0 1-1.5-1.5v-4"
     "a1.5 1.5 0 0 1 1.5-1.5z",
     false},
    {"comps",
     // Front person: head and shoulders; back person: the visible half of head and shoulder.
     "M5.5 7.5a3.5 3.5 0 1 0 7 0a3.5 3.5 0 1 0-7 0z"
     "M2.5 20.5V19a4.5 4.5 0 0 1 4.5-4.5h4a4.5 4.5 0 0 1 4.5 4.5v1.5"
     "M15.5 4.2a3.5 3.5 0 0 1 0 6.6"
     "M18 14.7a4.5 4.5 0 0 1 3.5 4.3v1.5",
     false},
    {"stats",
     // Cup, two handles, stem and plinth.
     "M7 4h10v5a5 5 0 0 1-10 0z"
     "M7 5.5H4V7a3 3 0 0 0 3.4 3"
     "M17 5.5h3V7a3 3 0 0 1-3.4 3"
     "M12 14v4"
     "M8 21v-1a2 2 0 0 1 2-2h4a2 2 0 0 1 2 2v1z",
     false},
    {"data",
     // Top ellipse, the sides with the bottom rim, one band in the middle.
     "M4 5.5a8 3 0 1 0 16 0a8 3 0 1 0-16 0z"
     "M4 5.5v13a8 3 0 0 0 16 0v-13"
     "M4 12a8 3 0 0 0 16 0",
     false},
    {"settings",
     // Eight teeth between radii 7.2 and 9.5 around a hub of radius 3.
     "M10.14 5.05L10.51 2.62A9.5 9.5 0 0 1 13.49 2.62L13.86 5.05A7.2 7.2 0 0 1 15.6 5.76"
     "L17.58 4.31A9.5 9.5 0 0 1 19.69 6.42L18.24 8.4A7.2 7.2 0 0 1 18.95 10.14"
     "L21.38 10.51A9.5 9.5 0 0 1 21.38 13.49L18.95 13.86A7.2 7.2 0 0 1 18.24 15.6"
     "L19.69 17.58A9.5 9.5 0 0 1 17.58 19.69L15.6 18.24A7.2 7.2 0 0 1 13.86 18.95"
     "L13.49 21.38A9.5 9.5 0 0 1 10.51 21.38L10.14 18.95A7.2 7.2 0 0 1 8.4 18.24"
     "L6.42 19.69A9.5 9.5 0 0 1 4.31 17.58L5.76 15.6A7.2 7.2 0 0 1 5.05 13.86"
     "L2.62 13.49A9.5 9.5 0 0 1 2.62 10.51L5.05 10.14A7.2 7.2 0 0 1 5.76 8.4"
     "L4.31 6.42A9.5 9.5 0 0 1 6.42 4.31L8.4 5.76A7.2 7.2 0 0 1 10.14 5.05Z"
     "M15 12a3 3 0 1 1-6 0a3 3 0 1 1 6 0z",
     false},
    {"shield", "M12 2.5l7.5 3V11c0 4.6-3.1 8.6-7.5 10.5c-4.4-1.9-7.5-5.9-7.5-10.5V5.5z", false},
    {"star",
     // Outer radius 10, inner 4.2, centred a little low so the star sits optically centred.
     "M12 2.9 14.47 9.5 21.51 9.81 15.99 14.2 17.88 20.99 12 17.1 6.12 20.99 8.01 14.2 "
     "2.49 9.81 9.53 9.5Z",
     true},
    {"sidebarToggle",
     "M5 4h14a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z"
     "M9 4v16",
     false},
    {"chevron", "M6 9l6 6 6-6", false},
    {"folder",
     "M3 6.5A1.5 1.5 0 0 1 4.5 5h4.6l2 2.5h8.4A1.5 1.5 0 0 1 21 9v9.5a1.5 1.5 0 0 1-1.5 1.5h-15"
     "A1.5 1.5 0 0 1 3 18.5z",
     false},
    {"file",
     "M6.5 3h7.5l5 5v11.5a1.5 1.5 0 0 1-1.5 1.5h-11A1.5 1.5 0 0 1 5 19.5v-15A1.5 1.5 0 0 1 6.5 3z"
     "M14 3v5h5",
     false},
    {"home", "M3 11l9-7.5 9 7.5M5.5 9V20h13V9M10 20v-5.5h4V20", false},
    {"arrowUp", "M12 19V5M6 11l6-6 6 6", false},
    {"close", "M6 6l12 12M18 6L6 18", false},
    {"menu", "M4 6h16M4 12h16M4 18h16", false},
}};
static_assert(kDrawings.size() == static_cast<size_t>(Icon::kCount),
              "one drawing per Icon, in enum order");

std::optional<std::vector<IconShape>> g_shapes;

// Strokes meeting at a sharper turn than this get a round join.
constexpr float kJoinCos = 0.94f;  // about 20 degrees

void fillStarShaped(ImDrawList* dl, const std::vector<ImVec2>& pts, Color col) {
  const int n = static_cast<int>(pts.size());
  if (n < 3) return;
  ImVec2 centre(0, 0);
  float area2 = 0;  // twice the signed area: its sign gives the winding
  for (int i = 0; i < n; ++i) {
    const ImVec2 a = pts[static_cast<size_t>(i)], b = pts[static_cast<size_t>((i + 1) % n)];
    centre.x += a.x / static_cast<float>(n);
    centre.y += a.y / static_cast<float>(n);
    area2 += a.x * b.y - b.x * a.y;
  }
  const float outward = area2 > 0 ? 1.0f : -1.0f;

  // Each corner moves half the anti-aliasing fringe in (opaque) and out (transparent) along
  // the mitred normal of its two edges, as ImGui does for its convex fills.
  const float fringe = dl->_FringeScale;
  std::vector<ImVec2> normals(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const ImVec2 a = pts[static_cast<size_t>(i)], b = pts[static_cast<size_t>((i + 1) % n)];
    float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len > 0) dx /= len, dy /= len;
    normals[static_cast<size_t>(i)] = ImVec2(dy * outward, -dx * outward);
  }

  // A fan from the centre fills any polygon that is star-shaped around it; ImGui's own fill
  // only handles convex ones.
  const ImVec2 uv = dl->_Data->TexUvWhitePixel;
  const Color clear = col & ~IM_COL32_A_MASK;
  dl->PrimReserve(n * 9, 1 + 2 * n);
  const auto base = static_cast<unsigned>(dl->_VtxCurrentIdx);
  dl->PrimWriteVtx(centre, uv, col);
  for (int i = 0; i < n; ++i) {
    const ImVec2 n0 = normals[static_cast<size_t>((i + n - 1) % n)];
    const ImVec2 n1 = normals[static_cast<size_t>(i)];
    float mx = (n0.x + n1.x) / 2, my = (n0.y + n1.y) / 2;
    const float d2 = mx * mx + my * my;
    if (d2 > 1e-6f) {
      const float inv = std::min(1.0f / d2, 100.0f);
      mx *= inv;
      my *= inv;
    }
    const ImVec2 p = pts[static_cast<size_t>(i)];
    const float h = fringe * 0.5f;
    dl->PrimWriteVtx(ImVec2(p.x - mx * h, p.y - my * h), uv, col);    // inner: 1 + 2i
    dl->PrimWriteVtx(ImVec2(p.x + mx * h, p.y + my * h), uv, clear);  // outer: 2 + 2i
  }
  const auto idx = [base](int v) {
    return static_cast<ImDrawIdx>(base + static_cast<unsigned>(v));
  };
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    const int inI = 1 + 2 * i, outI = 2 + 2 * i, inJ = 1 + 2 * j, outJ = 2 + 2 * j;
    dl->PrimWriteIdx(idx(0));
    dl->PrimWriteIdx(idx(inI));
    dl->PrimWriteIdx(idx(inJ));
    dl->PrimWriteIdx(idx(inI));
    dl->PrimWriteIdx(idx(outI));
    dl->PrimWriteIdx(idx(outJ));
    dl->PrimWriteIdx(idx(inI));
    dl->PrimWriteIdx(idx(outJ));
    dl->PrimWriteIdx(idx(inJ));
  }
}

bool sharpTurn(ImVec2 a, ImVec2 b, ImVec2 c) {
  const ImVec2 d1(b.x - a.x, b.y - a.y), d2(c.x - b.x, c.y - b.y);
  const float l1 = std::sqrt(d1.x * d1.x + d1.y * d1.y);
  const float l2 = std::sqrt(d2.x * d2.x + d2.y * d2.y);
  if (l1 <= 0 || l2 <= 0) return false;
  return (d1.x * d2.x + d1.y * d2.y) / (l1 * l2) < kJoinCos;
}

void strokeRound(ImDrawList* dl, const std::vector<ImVec2>& pts, bool closed, Color col,
                 float thickness) {
  const int n = static_cast<int>(pts.size());
  const float r = thickness * 0.5f;
  if (n == 1) {
    dl->AddCircleFilled(pts[0], r, col);  // a zero-length subpath with round caps is a dot
    return;
  }
  dl->AddPolyline(pts.data(), n, col, closed ? ImDrawFlags_Closed : 0, thickness);
  // ImGui joins with mitres and ends lines flat: discs at the ends and at sharp turns give
  // the round caps and joins of the outline style.
  for (int i = 0; i < n; ++i) {
    const bool end = !closed && (i == 0 || i == n - 1);
    bool round = end;
    if (!end) {
      const ImVec2 prev = pts[static_cast<size_t>((i + n - 1) % n)];
      const ImVec2 next = pts[static_cast<size_t>((i + 1) % n)];
      round = sharpTurn(prev, pts[static_cast<size_t>(i)], next);
    }
    if (round) dl->AddCircleFilled(pts[static_cast<size_t>(i)], r, col);
  }
}

}  // namespace

std::span<const IconDrawing> iconDrawings() { return kDrawings; }

absl::StatusOr<std::vector<IconShape>> parseIconDrawings(std::span<const IconDrawing> drawings) {
  std::vector<IconShape> shapes;
  shapes.reserve(drawings.size());
  for (const IconDrawing& d : drawings) {
    absl::StatusOr<std::vector<Subpath>> parsed = parseSvgPath(d.pathData);
    if (!parsed.ok()) {
      return absl::InvalidArgumentError(
          fmt::format("icon \"{}\": {}", d.name, std::string(parsed.status().message())));
    }
    if (parsed->empty()) {
      return absl::InvalidArgumentError(fmt::format("icon \"{}\" draws nothing", d.name));
    }
    for (const Subpath& sp : *parsed) {
      for (const PathPoint& p : sp.points) {
        if (p.x < 0 || p.y < 0 || p.x > kBox || p.y > kBox) {
          return absl::InvalidArgumentError(
              fmt::format("icon \"{}\" leaves its 24 x 24 box at ({}, {})", d.name, p.x, p.y));
        }
      }
    }
    shapes.push_back(IconShape{std::move(*parsed), d.filled});
  }
  return shapes;
}

absl::Status loadIcons() {
  absl::StatusOr<std::vector<IconShape>> shapes = parseIconDrawings(kDrawings);
  if (!shapes.ok()) return shapes.status();
  g_shapes = std::move(*shapes);
  return absl::OkStatus();
}

const IconShape* iconShape(Icon icon) {
  const auto i = static_cast<size_t>(icon);
  if (!g_shapes || i >= g_shapes->size()) return nullptr;
  return &(*g_shapes)[i];
}

void drawIconShape(ImDrawList* drawList, const IconShape& shape, ImVec2 topLeft, float size,
                   Color color) {
  if (drawList == nullptr || !(size > 0)) return;
  const float scale = size / kBox;
  std::vector<ImVec2> pts;
  for (const Subpath& sp : shape.subpaths) {
    pts.clear();
    pts.reserve(sp.points.size());
    for (const PathPoint& p : sp.points) {
      pts.emplace_back(topLeft.x + p.x * scale, topLeft.y + p.y * scale);
    }
    if (shape.filled) {
      fillStarShaped(drawList, pts, color);
    } else {
      strokeRound(drawList, pts, sp.closed, color, 2.0f * scale);
    }
  }
}

void drawIcon(ImDrawList* drawList, Icon icon, ImVec2 topLeft, float size, Color color) {
  if (const IconShape* shape = iconShape(icon)) {
    drawIconShape(drawList, *shape, topLeft, size, color);
  }
}

}  // namespace mirkle::ui

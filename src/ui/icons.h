#pragma once

#include <span>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "ui/svg_path.h"
#include "ui/theme.h"

namespace mirkle::ui {

// The icon set. Every drawing lives in a 24 × 24 box in the outline style (stroke 2, round
// caps and joins); Star alone is filled and has no stroke.
enum class Icon {
  Compendium,     // four rounded squares in a 2 × 2 grid
  Comps,          // a group of two people
  Stats,          // a trophy
  Data,           // a database cylinder
  Settings,       // a gear
  Shield,         // a shield outline
  Star,           // a filled five-pointed star
  SidebarToggle,  // a rounded rectangle with a vertical bar at its left third
  Chevron,        // a downward chevron
  Folder,         // a folder with a tab
  File,           // a sheet with a folded corner
  Home,           // a house
  ArrowUp,        // an upward arrow: the parent folder
  Close,          // a diagonal cross
  Menu,           // three horizontal bars
  kCount,
};

// One drawing as written in the source: SVG path data and whether it is filled.
struct IconDrawing {
  std::string_view name;
  std::string_view pathData;
  bool filled = false;
};

// A drawing after parsing, ready to draw.
struct IconShape {
  std::vector<Subpath> subpaths;
  bool filled = false;
};

// The built-in drawings, indexed by Icon.
std::span<const IconDrawing> iconDrawings();

// Parses a table of drawings. Fails, naming the drawing, when one does not parse, draws
// nothing, or leaves the 24 × 24 box.
absl::StatusOr<std::vector<IconShape>> parseIconDrawings(std::span<const IconDrawing> drawings);

// Parses the built-in drawings once; call at start-up before the first frame. A failure is a
// broken build: the caller logs it and stops.
absl::Status loadIcons();

// The parsed drawing of an icon; nullptr before loadIcons succeeded.
const IconShape* iconShape(Icon icon);

// Draws an icon into the square at `topLeft` with side `size`. Strokes scale with the icon
// (width 2 × size / 24). Draws nothing before loadIcons succeeded.
void drawIcon(ImDrawList* drawList, Icon icon, ImVec2 topLeft, float size, Color color);

// The same for a parsed shape of one's own.
void drawIconShape(ImDrawList* drawList, const IconShape& shape, ImVec2 topLeft, float size,
                   Color color);

}  // namespace mirkle::ui

#include "compendium/toolbar_fit.h"

#include <algorithm>

namespace mirkle {

const PlacedControl* CompendiumToolbarLayout::find(ToolbarControl control) const {
  for (const PlacedControl& c : controls) {
    if (c.control == control) return &c;
  }
  return nullptr;
}

CompendiumToolbarLayout layoutCompendiumToolbar(const CompendiumToolbarWidths& w,
                                                std::string_view view, bool filterActive,
                                                float rowWidth) {
  const float row = std::max(0.0f, rowWidth);
  const bool minions = view != "spells" && view != "heroes";
  CompendiumToolbarLayout out;
  int line = 0;
  float x = 0;  // where the current line's last control ends
  auto place = [&](ToolbarControl control, float width, float gap) {
    width = std::min(width, row);
    if (!out.controls.empty() && x + gap + width > row) {
      ++line;
      x = 0;
      gap = 0;
    }
    const float at = out.controls.empty() ? 0 : x + gap;
    out.controls.push_back({.control = control, .line = line, .x = at, .width = width});
    x = at + width;
  };

  place(ToolbarControl::View, w.view, 0);
  auto after = [&](ToolbarControl control, float width) {
    const bool first = out.controls.size() == 1;
    place(control, width, first ? kToolbarDividerSpan : kToolbarGap);
    if (first && out.controls.back().line == 0) out.dividerX = out.controls[0].width + kToolbarGap;
  };
  if (view != "heroes") after(ToolbarControl::Tier, w.tier);
  if (minions) {
    after(ToolbarControl::Race, w.race);
    after(ToolbarControl::Mechanic, w.mechanic);
  }
  after(ToolbarControl::Mode, w.mode);
  if (filterActive) after(ToolbarControl::Reset, w.reset);

  const float room = row - x - kToolbarGap;
  if (room >= w.searchMin && room > 0) {
    const float width = std::min(w.search, room);
    out.controls.push_back(
        {.control = ToolbarControl::Search, .line = line, .x = row - width, .width = width});
  } else {
    ++line;
    out.controls.push_back({.control = ToolbarControl::Search,
                            .line = line,
                            .x = 0,
                            .width = std::min(w.search, row)});
  }
  out.lines = line + 1;
  return out;
}

}  // namespace mirkle

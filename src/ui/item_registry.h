#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

namespace mirkle::ui {

// Where the interactive items of the last frame sit, by a stable name ("nav:/settings",
// "segment:##theme:2"). Off by default; automation (the window tests) turns it on to find
// what to click without hard-coding layout.
void setItemRegistryEnabled(bool on);
bool itemRegistryEnabled();
void noteItem(std::string_view name, ImVec2 min, ImVec2 max);
// Window points per interface point: items are noted where they are drawn and found where they
// sit in the window.
void setItemRegistryScale(float scale);

struct ItemRect {
  ImVec2 min, max;
  ImVec2 center() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
};
// In window points.
std::optional<ItemRect> findItem(std::string_view name);

}  // namespace mirkle::ui

#include "ui/hit_area.h"

#include <string>

#include <imgui_internal.h>

#include "ui/item_registry.h"

namespace mirkle::ui {

Hit hitArea(const char* id, ImVec2 size, std::initializer_list<std::string_view> name) {
  Hit hit;
  hit.clicked = ImGui::InvisibleButton(id, size);
  hit.hovered = ImGui::IsItemHovered();
  hit.focused = ImGui::IsItemFocused();
  hit.id = ImGui::GetItemID();
  hit.min = ImGui::GetItemRectMin();
  hit.max = ImGui::GetItemRectMax();
  if (itemRegistryEnabled()) {
    std::string joined;
    for (std::string_view part : name) joined.append(part);
    noteItem(joined, hit.min, hit.max);
  }
  return hit;
}

}  // namespace mirkle::ui

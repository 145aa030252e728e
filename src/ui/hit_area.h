#pragma once

#include <initializer_list>
#include <string_view>

#include <imgui.h>

namespace mirkle::ui {

// What a hit area saw this frame.
struct Hit {
  bool clicked = false;
  bool hovered = false;
  bool focused = false;  // keyboard focus (arrow keys, Enter)
  ImGuiID id = 0;        // for state kept by the item (animations, a lifted frame)
  ImVec2 min, max;
};

// An invisible button of `size` at the cursor, under `id` in the current ID scope, that notes
// itself in the item registry as the concatenation of `name` (joined only while the registry is
// on, so a frame without automation builds no strings). Pages draw their own look over it.
Hit hitArea(const char* id, ImVec2 size, std::initializer_list<std::string_view> name);

}  // namespace mirkle::ui

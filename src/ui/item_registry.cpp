#include "ui/item_registry.h"

#include "absl/container/flat_hash_map.h"

namespace mirkle::ui {
namespace {

struct Noted {
  ItemRect rect;
  int frame = 0;
};

bool g_enabled = false;
float g_scale = 1;
int g_lastFrame = -1;  // the newest frame that noted an item
absl::flat_hash_map<std::string, Noted>& items() {
  static auto* m = new absl::flat_hash_map<std::string, Noted>();
  return *m;
}

}  // namespace

void setItemRegistryEnabled(bool on) { g_enabled = on; }
void setItemRegistryScale(float scale) { g_scale = scale; }
bool itemRegistryEnabled() { return g_enabled; }

void noteItem(std::string_view name, ImVec2 min, ImVec2 max) {
  if (!g_enabled) return;
  const int frame = ImGui::GetFrameCount();
  g_lastFrame = frame;
  items()[std::string(name)] = {{min, max}, frame};
}

std::optional<ItemRect> findItem(std::string_view name) {
  auto it = items().find(std::string(name));
  // An item the last frame did not draw is no longer on screen.
  if (it == items().end() || it->second.frame != g_lastFrame) return std::nullopt;
  const ItemRect& r = it->second.rect;
  return ItemRect{{r.min.x * g_scale, r.min.y * g_scale}, {r.max.x * g_scale, r.max.y * g_scale}};
}

}  // namespace mirkle::ui

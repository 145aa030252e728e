#include "ui/item_registry.h"

#include "absl/container/flat_hash_map.h"

namespace mirkle::ui {
namespace {

bool g_enabled = false;
absl::flat_hash_map<std::string, ItemRect>& items() {
  static auto* m = new absl::flat_hash_map<std::string, ItemRect>();
  return *m;
}

}  // namespace

void setItemRegistryEnabled(bool on) { g_enabled = on; }
bool itemRegistryEnabled() { return g_enabled; }

void noteItem(std::string_view name, ImVec2 min, ImVec2 max) {
  if (!g_enabled) return;
  items()[std::string(name)] = {min, max};
}

std::optional<ItemRect> findItem(std::string_view name) {
  auto it = items().find(std::string(name));
  if (it == items().end()) return std::nullopt;
  return it->second;
}

}  // namespace mirkle::ui

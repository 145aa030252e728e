#include "pages/routes.h"

#include "locales/catalog_gen.h"

namespace mirkle {

const std::array<Route, 5>& routeTable() {
  static const std::array<Route, 5> routes = {{
      {"/home", &msg::NavCards, ui::Icon::Compendium},
      {"/lineups", &msg::NavLineups, ui::Icon::Comps},
      {"/stats", &msg::NavStats, ui::Icon::Stats},
      {"/data", &msg::NavData, ui::Icon::Data},
      {"/settings", &msg::NavSettings, ui::Icon::Settings},
  }};
  return routes;
}

std::string pageTitle(std::string_view path) {
  for (const Route& r : routeTable()) {
    if (r.path == path) return r.label();
  }
  return routeTable().front().label();
}

}  // namespace mirkle

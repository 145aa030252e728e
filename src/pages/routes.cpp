#include "pages/routes.h"

#include "locales/catalog_gen.h"
#include "pages/compendium_page.h"
#include "pages/comps_page.h"
#include "pages/data_page.h"
#include "pages/settings_page.h"
#include "pages/stats_page.h"

namespace mirkle {

const std::array<Route, 5>& routeTable() {
  static const std::array<Route, 5> routes = {{
      {"/compendium", &msg::NavCompendium, ui::Icon::Compendium, &compendiumPage},
      {"/comps", &msg::NavComps, ui::Icon::Comps, &compsPage},
      {"/stats", &msg::NavStats, ui::Icon::Stats, &statsPage},
      {"/data", &msg::NavData, ui::Icon::Data, &dataPage},
      {"/settings", &msg::NavSettings, ui::Icon::Settings, &settingsPage},
  }};
  return routes;
}

const Route& routeFor(std::string_view path) {
  for (const Route& r : routeTable()) {
    if (r.path == path) return r;
  }
  return routeTable().front();
}

std::string pageTitle(std::string_view path) { return routeFor(path).label(); }

}  // namespace mirkle

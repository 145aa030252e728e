#include "app/app.h"

#include "compendium/utf8.h"

namespace mirkle {

App newApp(const Settings& settings) {
  App a;
  // The stored start page keeps its old name for the compendium.
  a.router.replaceCurrent(settings.StartPage == "settings" ? "/settings" : "/compendium");
  a.settings = settings;
  a.compendiumPage.filter = filtersFromSettings(settings.Filters);
  int days = settings.StatsRangeDays;
  a.statsPage.rangeDays = (days == 7 || days == 30 || days == 90) ? days : 30;
  return a;
}

void coverText(App& a, std::string_view text) {
  std::vector<char32_t> points;
  appendCodePoints(text, points);
  a.host->addGlyphs(points);
}

}  // namespace mirkle

#include "app/app.h"

#include "compendium/utf8.h"

namespace mirkle {

App newApp(const Settings& settings) {
  App a;
  a.router.replaceCurrent("/" + settings.StartPage);
  a.settings = settings;
  a.filters = filtersFromSettings(settings.Filters);
  int days = settings.StatsRangeDays;
  a.statsPage.rangeDays = (days == 7 || days == 30 || days == 90) ? days : 30;
  return a;
}

void coverText(App& a, std::string_view text) {
  if (!a.addGlyphs) return;
  std::vector<char32_t> points;
  appendCodePoints(text, points);
  a.addGlyphs(points);
}

}  // namespace mirkle

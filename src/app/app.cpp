#include "app/app.h"

namespace mirkle {

app newApp(const Settings& settings) {
  app a;
  a.router.replaceCurrent("/" + settings.StartPage);
  a.settings = settings;
  a.filters = filtersFromSettings(settings.Filters);
  int days = settings.StatsRangeDays;
  a.statsRangeDays = (days == 7 || days == 30 || days == 90) ? days : 30;
  return a;
}

}  // namespace mirkle

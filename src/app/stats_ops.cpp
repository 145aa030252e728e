#include "app/stats_ops.h"

#include "absl/time/clock.h"
#include "app/settings_ops.h"
#include "images/bitmap_store.h"
#include "locales/catalog.h"
#include "stats/stats.h"

namespace mirkle {

void refreshStats(app& a) {
  statsRefresh r = computeStatsRefresh({
      .matches = &a.importedMatches,
      .account = a.statsAccount,
      .rangeDays = a.statsRangeDays,
      .pool = &a.cards.pool,
      .heroes = &a.cards.heroes,
      .archive = &a.cards.heroArchive,
      .now = absl::Now(),
      .zone = absl::LocalTimeZone(),
      .language = locales::currentLanguage(),
  });
  a.stats = std::move(r.stats);
  a.statsAccounts = std::move(r.accounts);
  a.statsAccount = std::move(r.account);
  // The hero table's portraits start loading now rather than when the page first draws.
  if (a.bitmaps != nullptr && a.stats) {
    std::vector<std::string> ids;
    for (const heroStat& h : a.stats->heroes) ids.push_back(h.id);
    a.bitmaps->warm(ids);
  }
}

void setStatsRange(app& a, int index) {
  const int days = statsRangeDays(index);
  a.statsRangeDays = days;
  a.settings.StatsRangeDays = days;
  save(a);
  a.statSel = -1;
  a.statsHeroPage = 0;
  a.statsMatchPage = 0;
  refreshStats(a);
}

}  // namespace mirkle

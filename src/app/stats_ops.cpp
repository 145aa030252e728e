#include "app/stats_ops.h"

#include "app/settings_ops.h"
#include "compendium/utf8.h"
#include "images/bitmap_store.h"
#include "locales/catalog.h"
#include "stats/stats.h"

namespace mirkle {

namespace {

// The names the logs and the archive bring (battle tags, in-game names) reach the font atlas
// before they are drawn: they may hold characters no card or catalogue text has.
void coverMatchNames(App& a) {
  std::vector<char32_t> points;
  for (const Match& m : a.importedMatches) {
    appendCodePoints(m.account, points);
    appendCodePoints(m.playerName, points);
  }
  sortUniqueCodePoints(points);
  a.host->addGlyphs(points);
}

// The avatar draws an account's first character large.
void coverInitials(App& a) {
  std::vector<char32_t> initials;
  for (const std::string& account : a.statsAccounts) {
    std::vector<char32_t> points;
    appendCodePoints(account.substr(0, account.empty() ? 0 : utf8SequenceLength(account, 0)),
                     points);
    initials.insert(initials.end(), points.begin(), points.end());
  }
  a.host->addInitials(initials);
}

void refreshStatsAt(App& a, absl::Time now) {
  coverMatchNames(a);
  const absl::TimeZone zone = absl::LocalTimeZone();
  StatsRefresh r = computeStatsRefresh({
      .matches = &a.importedMatches,
      .account = a.statsAccount,
      .rangeDays = a.statsRangeDays,
      .pool = &a.cards.pool,
      .heroes = &a.cards.heroes,
      .archive = &a.cards.heroArchive,
      .now = now,
      .zone = zone,
      .language = locales::currentLanguage(),
  });
  a.stats = std::move(r.stats);
  a.statsAccounts = std::move(r.accounts);
  a.statsAccount = std::move(r.account);
  coverInitials(a);
  ++a.statsVersion;
  a.statsDay = absl::ToCivilDay(now, zone);
  // An idle window still draws at midnight, when the window of days moves on.
  if (a.stats) {
    const absl::Time midnight = absl::FromCivil(a.statsDay + 1, zone);
    a.host->redrawAfter(midnight - now + absl::Seconds(1));
  }
  // The hero table's portraits start loading now rather than when the page first draws.
  if (a.bitmaps != nullptr && a.stats) {
    std::vector<std::string> ids;
    for (const HeroStat& h : a.stats->heroes) ids.push_back(h.id);
    a.bitmaps->warm(ids);
  }
}

}  // namespace

void refreshStats(App& a) { refreshStatsAt(a, a.host->now()); }

bool rollStatsAtMidnight(App& a, absl::Time now) {
  if (!a.stats || absl::ToCivilDay(now, absl::LocalTimeZone()) == a.statsDay) return false;
  refreshStatsAt(a, now);
  return true;
}

void setStatsRange(App& a, int index) {
  const int days = statsRangeDays(index);
  a.statsRangeDays = days;
  a.settings.StatsRangeDays = days;
  save(a);
  a.statsView.pos = {};
  refreshStats(a);
}

}  // namespace mirkle

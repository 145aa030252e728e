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
  for (const std::string& account : a.statsPage.accounts) {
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
      .account = a.statsPage.account,
      .rangeDays = a.statsPage.rangeDays,
      .pool = &a.cards.pool,
      .heroes = &a.cards.heroes,
      .boardMinions = &a.cards.boardMinions,
      .boardTribes = &a.cards.boardTribes,
      .comps = compTable(),
      .archive = &a.cards.heroArchive,
      .now = now,
      .zone = zone,
      .language = locales::currentLanguage(),
  });
  a.statsPage.snapshot = std::move(r.stats);
  a.statsPage.accounts = std::move(r.accounts);
  a.statsPage.account = std::move(r.account);
  a.statsPage.compRecords = std::move(r.compRecords);
  coverInitials(a);
  ++a.statsPage.version;
  a.statsPage.day = absl::ToCivilDay(now, zone);
  // An idle window still draws at midnight, when the window of days moves on.
  if (a.statsPage.snapshot) {
    const absl::Time midnight = absl::FromCivil(a.statsPage.day + 1, zone);
    a.host->redrawAfter(midnight - now + absl::Seconds(1));
  }
  // The hero table's portraits start loading now rather than when the page first draws.
  if (a.bitmaps != nullptr && a.statsPage.snapshot) {
    std::vector<std::string> ids;
    for (const HeroStat& h : a.statsPage.snapshot->heroes) ids.push_back(h.id);
    a.bitmaps->warm(ids);
  }
}

}  // namespace

void refreshStats(App& a) { refreshStatsAt(a, a.host->now()); }

bool rollStatsAtMidnight(App& a, absl::Time now) {
  if (!a.statsPage.snapshot || absl::ToCivilDay(now, absl::LocalTimeZone()) == a.statsPage.day) {
    return false;
  }
  refreshStatsAt(a, now);
  return true;
}

void setStatsRange(App& a, int index) {
  const int days = statsRangeDays(index);
  a.statsPage.rangeDays = days;
  a.settings.StatsRangeDays = days;
  save(a);
  a.statsPage.pos = {};
  refreshStats(a);
}

}  // namespace mirkle

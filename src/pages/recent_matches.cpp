// The recent matches of the window, ten to a page.

#include <imgui.h>

#include "absl/time/time.h"
#include "locales/catalog_gen.h"
#include "pages/stats_panels.h"
#include "pages/stats_pieces.h"
#include "stats/stats_view.h"
#include "ui/layout.h"
#include "ui/widgets.h"

namespace mirkle {

void recentMatchesPanel(App& a) {
  const StatsSnapshot& s = *a.statsPage.snapshot;
  const std::string updated = absl::FormatTime("%H:%M", s.updated, absl::LocalTimeZone());
  statsPanel("##recent", msg::RecentMatchesTitle(),
             msg::RecentMatchesSub(static_cast<int64_t>(s.matches.size()), updated), [&] {
               ui::Column column({.gap = 4});
               const ListPage page =
                   pageOf(static_cast<int>(s.matches.size()), a.statsPage.pos.statsMatchPage);
               for (int i = page.begin; i < page.end; ++i) {
                 if (i > page.begin) ui::divider();
                 matchRow(a, s.matches[static_cast<size_t>(i)], /*withHero=*/true,
                          /*compact=*/false);
               }
               if (std::optional<int> to = pager("matches", page.page, page.pages)) {
                 a.statsPage.pos.statsMatchPage = *to;
               }
             });
}

}  // namespace mirkle

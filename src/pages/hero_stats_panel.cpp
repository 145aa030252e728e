// The hero statistics: a sortable table of the window's heroes, ten to a page; a hero's name
// opens its match history.

#include <algorithm>
#include <array>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "locales/catalog_gen.h"
#include "pages/stats_panels.h"
#include "pages/stats_pieces.h"
#include "stats/stats_view.h"
#include "ui/fonts.h"
#include "ui/layout.h"
#include "ui/sort_table.h"
#include "ui/widgets.h"

namespace mirkle {
namespace {

// Ten rows of 44 px take 440 of these 532, which leaves 92 for the rest of the table; a change of
// row height or page size needs this checked too.
constexpr float kTableHeight = 532;
constexpr float kRowHeight = 44;
constexpr float kTile = 36;

// The rows in table order, sorted again only for a new snapshot or a new order.
const std::vector<int>& heroOrder(App& a, const HeroSortOrder& sort) {
  StatsPageState& s = a.statsPage;
  return s.heroOrder.get({s.version, sort},
                         [&] { return sortedHeroOrder(s.snapshot->heroes, sort); });
}

// The figures' columns are 92 wide where the hero's column keeps room for its tile and a name
// beside them; a narrower table narrows them, down to what their titles need.
std::array<ui::TableColumn, 5> heroColumns(float tableWidth) {
  constexpr float kFigureW = 92, kFigureMinW = 56, kNameMinW = 120;
  const float figureW = std::clamp((tableWidth - kNameMinW) / 4, kFigureMinW, kFigureW);
  std::array<ui::TableColumn, 5> cols;
  for (size_t i = 0; i < kHeroColumns.size(); ++i) {
    const HeroColumn c = kHeroColumns[i];
    cols[i].preferDescending = naturalDescending(c);
    cols[i].alignEnd = c != HeroColumn::Name;
    cols[i].width = c == HeroColumn::Name ? 0 : figureW;
  }
  cols[0].title = msg::ColHero();
  cols[1].title = msg::ColAvgPlace();
  cols[2].title = msg::ColGames();
  cols[3].title = msg::ColWins();
  cols[4].title = msg::ColTop4();
  return cols;
}

}  // namespace

void heroStatsPanel(App& a) {
  const StatsSnapshot& s = *a.statsPage.snapshot;
  const ui::Theme& th = ui::currentTheme();
  statsPanel(
      "##heroes", msg::HeroDataTitle(), msg::HeroDataSub(static_cast<int64_t>(s.heroes.size())),
      [&] {
        StatsPageState& v = a.statsPage;
        const std::array<ui::TableColumn, 5> columns =
            heroColumns(ImGui::GetContentRegionAvail().x);
        ui::TableSort asked{static_cast<int>(v.heroSort.column), v.heroSort.descending};
        {
          ui::SortTable table("heroTable", columns, &asked, {0, kTableHeight});
          if (table.sortChanged()) {
            v.heroSort =
                settleHeroSort({kHeroColumns[static_cast<size_t>(asked.column)], asked.descending},
                               v.heroSort, &v.pos.statsHeroPage);
          }
          if (table.visible()) {
            const std::vector<int>& order = heroOrder(a, v.heroSort);
            const ListPage page = pageOf(static_cast<int>(order.size()), v.pos.statsHeroPage);
            for (int i = page.begin; i < page.end; ++i) {
              const HeroStat& h = s.heroes[static_cast<size_t>(order[static_cast<size_t>(i)])];
              table.row(kRowHeight);
              table.cell(0);
              historyNameCell(a, {HistoryKind::Hero, h.id, h.name, msg::ViewHeroHistory()},
                              kRowHeight, kTile, [&] { statHeroFace(a, kTile, h); });
              ui::FontScope font(ui::FontRole::Mono);
              table.cell(1);
              table.text(absl::StrFormat("%.1f", h.avg), th.Text, kRowHeight);
              table.cell(2);
              table.text(std::to_string(h.games), th.Text, kRowHeight);
              table.cell(3);
              table.text(std::to_string(h.wins), th.Text, kRowHeight);
              table.cell(4);
              table.text(std::to_string(h.top4), th.Text, kRowHeight);
            }
          }
        }
        const ListPage page = pageOf(static_cast<int>(s.heroes.size()), v.pos.statsHeroPage);
        if (page.pages > 1) {
          ImGui::SetCursorPosY(ImGui::GetCursorPosY() - 15);
          if (std::optional<int> to = pager("heroes", page.page, page.pages)) {
            v.pos.statsHeroPage = *to;
          }
        }
      });
}

}  // namespace mirkle

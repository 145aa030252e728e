// The hero statistics: a sortable table of the window's heroes, ten to a page; a hero's name
// opens its match history.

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
#include "ui/hit_area.h"
#include "ui/layout.h"
#include "ui/sort_table.h"
#include "ui/widgets.h"

namespace mirkle {
namespace {

constexpr float kTableHeight = 532;
constexpr float kRowHeight = 44;
constexpr float kTile = 36;

// The rows in table order, sorted again only for a new snapshot or a new order.
const std::vector<int>& heroOrder(App& a, const HeroSortOrder& sort) {
  StatsPageState& s = a.statsPage;
  return s.heroOrder.get({s.version, sort},
                         [&] { return sortedHeroOrder(s.snapshot->heroes, sort); });
}

std::array<ui::TableColumn, 5> heroColumns() {
  std::array<ui::TableColumn, 5> cols;
  for (size_t i = 0; i < kHeroColumns.size(); ++i) {
    const HeroColumn c = kHeroColumns[i];
    cols[i].preferDescending = naturalDescending(c);
    cols[i].alignEnd = c != HeroColumn::Name;
    cols[i].width = c == HeroColumn::Name ? 0 : 92;
  }
  cols[0].title = msg::ColHero();
  cols[1].title = msg::ColAvgPlace();
  cols[2].title = msg::ColGames();
  cols[3].title = msg::ColWins();
  cols[4].title = msg::ColTop4();
  return cols;
}

// The hero's tile and name; hovering shades it and turns the name gold, a click opens the
// hero's history.
void nameCell(App& a, const HeroStat& hero) {
  const ui::Theme& th = ui::currentTheme();
  const ImVec2 cell = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // The hover fill reaches the cell's edges.
  const ImVec2 min{cell.x - 6, cell.y + (kRowHeight - kTile) / 2 - 2};
  const ImVec2 max{cell.x + width + 6, min.y + kTile + 4};
  ImGui::SetCursorScreenPos(min);
  ImGui::PushID(hero.id.c_str());
  const ui::Hit hit =
      ui::hitArea("##history", {max.x - min.x, max.y - min.y}, {"hero-history-", hero.id});
  ImGui::PopID();
  if (hit.hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::GetWindowDrawList()->AddRectFilled(min, max, th.SurfaceHover, 8);
  }
  ui::tooltipBelow(msg::ViewHeroHistory());
  if (hit.clicked) {
    a.statsPage.historyKind = HistoryKind::Hero;
    a.statsPage.historyKey = hero.id;
    a.statsPage.historyOpen = true;
  }
  ImGui::SetCursorScreenPos({cell.x, cell.y + (kRowHeight - kTile) / 2});
  statHeroFace(a, kTile, hero);
  ui::FontScope font(ui::FontRole::Body);
  const float x = cell.x + kTile + 10;
  const float h = ImGui::GetTextLineHeight();
  ui::textEllipsis({x, cell.y + (kRowHeight - h) / 2}, cell.x + width, hero.name,
                   hit.hovered ? palette::kGold.now() : th.Text);
  ImGui::SetCursorScreenPos(cell);
  ImGui::Dummy({width, kRowHeight});
}

}  // namespace

void heroStatsPanel(App& a) {
  const StatsSnapshot& s = *a.statsPage.snapshot;
  const ui::Theme& th = ui::currentTheme();
  statsPanel(
      "##heroes", msg::HeroDataTitle(), msg::HeroDataSub(static_cast<int64_t>(s.heroes.size())),
      [&] {
        StatsPageState& v = a.statsPage;
        const std::array<ui::TableColumn, 5> columns = heroColumns();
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
              nameCell(a, h);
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

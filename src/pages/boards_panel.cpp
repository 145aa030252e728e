// The boards the user finished with: a sortable table of the catalogue's comps and one of main
// tribes over the window's matches; a row opens its matches in the history dialog.

#include <array>
#include <string>

#include <imgui.h>

#include "absl/strings/str_format.h"
#include "app/data_ops.h"
#include "data/data_status.h"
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

constexpr float kRowHeight = 40;
constexpr float kFace = 28;
constexpr float kTablesGap = 16;
constexpr float kMinTableWidth = 440;
constexpr int kRowsShown = 8;  // more scroll inside the table

std::array<ui::TableColumn, 5> boardColumns(const std::string& nameTitle) {
  std::array<ui::TableColumn, 5> cols;
  for (size_t i = 0; i < kBoardColumns.size(); ++i) {
    const BoardColumn c = kBoardColumns[i];
    cols[i].preferDescending = naturalDescending(c);
    cols[i].alignEnd = c != BoardColumn::Name;
    cols[i].width = c == BoardColumn::Name ? 0 : 64;
  }
  cols[0].title = nameTitle;
  cols[1].title = msg::ColGames();
  cols[2].title = msg::ColAvgPlace();
  cols[3].title = msg::ColTop4Rate();
  cols[4].title = msg::ColWins();
  return cols;
}

// One table, its rows sorted again only for a new snapshot or a new order.
void boardTable(App& a, HistoryKind kind, const std::vector<BoardStat>& rows) {
  const ui::Theme& th = ui::currentTheme();
  StatsPageState& v = a.statsPage;
  const bool comps = kind == HistoryKind::Comp;
  BoardSortOrder& sort = comps ? v.compSort : v.tribeSort;
  const std::array<ui::TableColumn, 5> columns =
      boardColumns(comps ? msg::ColComp() : msg::ColMainTribe());
  ui::TableSort asked{static_cast<int>(sort.column), sort.descending};
  const float header = ImGui::GetFrameHeight() + 8;
  const int shown = std::min(static_cast<int>(rows.size()), kRowsShown);
  ui::SortTable table(comps ? "compTable" : "tribeTable", columns, &asked,
                      {0, header + static_cast<float>(shown) * (kRowHeight + 1)});
  if (table.sortChanged()) {
    sort =
        settleBoardSort({kBoardColumns[static_cast<size_t>(asked.column)], asked.descending}, sort);
  }
  if (!table.visible()) return;
  auto& derived = comps ? v.compOrder : v.tribeOrder;
  const std::vector<int>& order =
      derived.get({v.version, sort}, [&] { return sortedBoardOrder(rows, sort); });
  for (int i : order) {
    const BoardStat& row = rows[static_cast<size_t>(i)];
    table.row(kRowHeight);
    table.cell(0);
    const std::string tooltip = row.games < kFewGames ? absl::StrCat(msg::ViewBoardMatches(), "\n",
                                                                     msg::FewGamesHint(kFewGames))
                                                      : msg::ViewBoardMatches();
    historyNameCell(a, {kind, row.key, row.name, tooltip}, kRowHeight, kFace,
                    [&] { statBoardFace(a, kFace, kind, row); });
    // Too few games to say much: the figures stay, muted.
    const ui::Color figure = row.games < kFewGames ? th.TextMuted : th.Text;
    ui::FontScope font(ui::FontRole::Mono);
    table.cell(1);
    table.text(std::to_string(row.games), figure, kRowHeight);
    table.cell(2);
    table.text(absl::StrFormat("%.1f", row.avg), figure, kRowHeight);
    table.cell(3);
    table.text(absl::StrFormat("%.0f%%", 100 * row.top4Rate()), figure, kRowHeight);
    table.cell(4);
    table.text(std::to_string(row.wins), figure, kRowHeight);
  }
}

void smallNote(const std::string& text) {
  ui::FontScope font(ui::FontRole::Small);
  ui::wrappedText(text, ui::currentTheme().TextMuted);
}

void tableSection(App& a, HistoryKind kind, const std::vector<BoardStat>& rows) {
  const ui::Theme& th = ui::currentTheme();
  {
    ui::FontScope font(ui::FontRole::Caption);
    ui::text(kind == HistoryKind::Comp ? msg::BoardsCompsTitle() : msg::BoardsTribesTitle(),
             th.TextMuted);
  }
  if (rows.empty()) {
    smallNote(msg::BoardsNoComps());
    return;
  }
  boardTable(a, kind, rows);
}

}  // namespace

void boardsPanel(App& a, bool wide) {
  const StatsSnapshot& s = *a.statsPage.snapshot;
  statsPanel("##boards", msg::BoardsTitle(), msg::BoardsSub(s.windowDays, s.boardGames), [&] {
    // The tribes and the comps' faces come from the card data.
    if (a.cards.pool.empty()) {
      const bool downloading = dataStatus(a).State == kStateDownloading;
      smallNote(downloading ? msg::BoardsWaiting() : msg::BoardsNeedData());
      return;
    }
    if (s.boardGames == 0) {
      smallNote(msg::BoardsEmpty(s.windowDays));
      return;
    }
    // Side by side only where each table keeps room for its names.
    const float avail = ImGui::GetContentRegionAvail().x - kTablesGap;
    if (!wide || avail < 2 * kMinTableWidth) {
      ui::Column column({.gap = 12});
      tableSection(a, HistoryKind::Comp, s.comps);
      tableSection(a, HistoryKind::Tribe, s.tribes);
      return;
    }
    const float half = std::floor(avail / 2);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    float bottom = start.y;
    {
      ui::Column left({.maxWidth = half, .gap = 8});
      tableSection(a, HistoryKind::Comp, s.comps);
    }
    bottom = std::max(bottom, ImGui::GetItemRectMax().y);
    ImGui::SetCursorScreenPos({start.x + half + kTablesGap, start.y});
    {
      ui::Column right({.maxWidth = avail - half, .gap = 8});
      tableSection(a, HistoryKind::Tribe, s.tribes);
    }
    bottom = std::max(bottom, ImGui::GetItemRectMax().y);
    ImGui::SetCursorScreenPos({start.x, bottom});
    ImGui::Dummy({0, 0});
  });
}

}  // namespace mirkle

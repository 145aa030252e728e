#include "ui/sort_table.h"

#include <cmath>

#include <imgui_internal.h>

#include "absl/strings/str_cat.h"
#include "ui/item_registry.h"
#include "ui/layout.h"

namespace mirkle::ui {
namespace {

// What ImGui's header keeps free for its sort arrow at the end of a sortable column.
float sortArrowWidth() {
  return std::floor(ImGui::GetFontSize() * 0.65f + ImGui::GetStyle().FramePadding.x);
}

}  // namespace

SortTable::SortTable(const char* id, std::span<const TableColumn> columns, TableSort* sort,
                     ImVec2 size)
    : columns_(columns) {
  // No scrolling of its own: a table shows a page of rows, and a child window would take the
  // clicks of anything drawn over its empty end.
  constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_Sortable | ImGuiTableFlags_RowBg |
                                     ImGuiTableFlags_BordersInnerH |
                                     ImGuiTableFlags_SizingStretchProp;
  top_ = ImGui::GetCursorScreenPos().y;
  height_ = size.y;
  const float width = size.x > 0 ? size.x : ImGui::GetContentRegionAvail().x;
  visible_ = ImGui::BeginTable(id, static_cast<int>(columns.size()), kFlags, {width, 0});
  if (!visible_) return;
  arrowWidth_ = sortArrowWidth();
  for (size_t i = 0; i < columns.size(); ++i) {
    const TableColumn& c = columns[i];
    ImGuiTableColumnFlags flags =
        c.width > 0 ? ImGuiTableColumnFlags_WidthFixed : ImGuiTableColumnFlags_WidthStretch;
    flags |= c.preferDescending ? ImGuiTableColumnFlags_PreferSortDescending
                                : ImGuiTableColumnFlags_PreferSortAscending;
    ImGui::TableSetupColumn(c.title.c_str(), flags, c.width > 0 ? c.width : 1.0f);
  }

  // ImGui keeps an order of its own: it follows ours, and a header click shows as a
  // difference right after the header row.
  if (shownSort() != *sort) {
    ImGui::TableSetColumnSortDirection(
        sort->column,
        sort->descending ? ImGuiSortDirection_Descending : ImGuiSortDirection_Ascending, false);
  }
  ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
  for (size_t i = 0; i < columns.size(); ++i) {
    ImGui::TableSetColumnIndex(static_cast<int>(i));
    // ImGui's header writes a title at the start; one at the end is drawn here, where the
    // cells' figures end.
    const ImVec2 content = ImGui::GetCursorScreenPos();
    const float contentW = ImGui::GetContentRegionAvail().x;
    const TableColumn& c = columns[i];
    ImGui::PushID(static_cast<int>(i));
    ImGui::TableHeader(c.alignEnd ? "##header" : c.title.c_str());
    ImGui::PopID();
    noteItem(absl::StrCat("header:", id, ":", i), ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    if (c.alignEnd) {
      ImGui::GetWindowDrawList()->AddText(
          {content.x + contentW - arrowWidth_ - textWidth(c.title), content.y},
          ImGui::GetColorU32(ImGuiCol_Text), c.title.c_str());
    }
  }
  if (const TableSort shown = shownSort(); shown != *sort && shown.column >= 0) {
    *sort = shown;
    sortChanged_ = true;
  }
}

TableSort SortTable::shownSort() const {
  const ImGuiTable* table = ImGui::GetCurrentTable();
  for (int i = 0; i < table->ColumnsCount; ++i) {
    const ImGuiTableColumn& c = table->Columns[i];
    if (c.SortOrder == 0) return {i, c.SortDirection == ImGuiSortDirection_Descending};
  }
  return {-1, false};
}

SortTable::~SortTable() {
  if (!visible_) return;
  ImGui::EndTable();
  // The table keeps its height whatever the rows on the page.
  const float used = ImGui::GetItemRectMax().y - top_;
  if (used < height_) ImGui::Dummy({0, height_ - used - ImGui::GetStyle().ItemSpacing.y});
}

void SortTable::row(float height) { ImGui::TableNextRow(ImGuiTableRowFlags_None, height); }

void SortTable::cell(int column) {
  column_ = column;
  ImGui::TableSetColumnIndex(column);
}

void SortTable::text(std::string_view s, Color color, float rowHeight) {
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float avail = ImGui::GetContentRegionAvail().x;
  const float w = textWidth(s);
  const bool end = columns_[static_cast<size_t>(column_)].alignEnd;
  const float x = end ? start.x + avail - arrowWidth_ - w : start.x;
  const float y = start.y + (rowHeight - ImGui::GetTextLineHeight()) / 2;
  ImGui::GetWindowDrawList()->AddText({x, y}, color, s.data(), s.data() + s.size());
  ImGui::Dummy({avail, rowHeight});
}

}  // namespace mirkle::ui

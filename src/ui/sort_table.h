#pragma once

// A table of the kit over ImGui's tables whose sort order belongs to the caller: the headers
// show `*sort`, a click on one edits it, and the caller sorts its rows (an index, once) only
// when `sortChanged()` says so or its data changed.

#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/theme.h"

namespace mirkle::ui {

struct TableColumn {
  std::string title;
  float width = 0;                // a fixed width; 0 shares what the fixed ones leave
  bool alignEnd = false;          // title and cells at the end (figures)
  bool preferDescending = false;  // a first click on this header sorts most first
};

struct TableSort {
  int column = 0;
  bool descending = false;
  friend bool operator==(const TableSort&, const TableSort&) = default;
};

// Begins the table at the cursor, `size` big (a width of 0 takes the region's; the height is
// kept however few rows there are), and submits the header row. Headers register as
// "header:<id>:<column>". Use as a scope: rows go between the constructor and the destructor, and
// only while `visible()`.
class SortTable {
 public:
  SortTable(const char* id, std::span<const TableColumn> columns, TableSort* sort, ImVec2 size);
  ~SortTable();
  SortTable(const SortTable&) = delete;
  SortTable& operator=(const SortTable&) = delete;

  bool visible() const { return visible_; }
  // The user clicked a header this frame; `*sort` holds what they asked for.
  bool sortChanged() const { return sortChanged_; }

  // Starts a row at least `height` high, then moves to a cell of it.
  void row(float height);
  void cell(int column);
  // A line of text in the current cell, at the start or (for an end-aligned column) the end,
  // centred in a row of `rowHeight`.
  void text(std::string_view s, Color color, float rowHeight);

 private:
  // The order ImGui's headers show; column -1 when none.
  TableSort shownSort() const;

  std::span<const TableColumn> columns_;
  bool visible_ = false;
  bool sortChanged_ = false;
  int column_ = 0;
  float arrowWidth_ = 0;
  float top_ = 0;
  float height_ = 0;
};

}  // namespace mirkle::ui

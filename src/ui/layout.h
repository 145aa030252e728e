#pragma once

#include <cfloat>
#include <optional>
#include <string_view>

#include <imgui.h>

#include "ui/theme.h"

namespace mirkle::ui {

// Layout on top of ImGui's cursor layout. The scopes narrow the region that ImGui's own
// widgets see (available width, text wrapping, "fill the width" items), so plain ImGui calls
// inside them behave as in a window of that width.

struct Insets {
  float top = 0;
  float right = 0;
  float bottom = 0;
  float left = 0;

  static constexpr Insets all(float v) { return {v, v, v, v}; }
  static constexpr Insets symmetric(float horizontal, float vertical) {
    return {vertical, horizontal, vertical, horizontal};
  }
};

enum class Align { Start, Center };

struct ColumnOptions {
  float maxWidth = FLT_MAX;  // widest content, padding excluded
  Align align = Align::Start;
  Insets padding{};
  float gap = -1;  // vertical space between children; negative keeps the style's spacing
};

// A column at the cursor: its box spans the available width, or the content's maximum width
// plus padding when that is narrower (then placed at the start or centred). Children stack
// inside the padding with `gap` between them. After the scope ends the column is one ImGui
// item: GetItemRectMin/Max give its box, whose height follows the content.
class Column {
 public:
  explicit Column(const ColumnOptions& options);
  ~Column();
  Column(const Column&) = delete;
  Column& operator=(const Column&) = delete;

  float contentWidth() const { return contentWidth_; }

 private:
  float boxMinX_ = 0;
  float boxMaxX_ = 0;
  float paddingBottom_ = 0;
  float contentWidth_ = 0;
  float savedContentMaxX_ = 0;
  float savedWorkMaxX_ = 0;
  bool pushedGap_ = false;
};

// The body of a page: a scroll area filling the space left (no background of its own) with the
// content in one column of `options`. Every page draws its body in one, so the scroll, padding and
// centring of pages are the same everywhere; the column's width comes from the area, not the
// window.
class PageBody {
 public:
  PageBody(const char* id, const ColumnOptions& options);
  ~PageBody();
  PageBody(const PageBody&) = delete;
  PageBody& operator=(const PageBody&) = delete;

  float contentWidth() const { return column_->contentWidth(); }

 private:
  std::optional<Column> column_;  // made once the scroll area is open
};

// A row of fixed height across the available width whose items are centred vertically.
// Before each item call `next` or `nextRight` with the item's size. After the scope the row
// is one ImGui item of the full width and the given height.
class Row {
 public:
  explicit Row(float height);
  ~Row();
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;

  // Places the cursor for an item of `itemHeight`: at the row's start for the first item,
  // otherwise `gap` after the previous item.
  void next(float itemHeight, float gap = 0);
  // Places the cursor so that an item of `itemSize` ends at the row's right edge.
  void nextRight(ImVec2 itemSize);

  float width() const { return width_; }

 private:
  ImVec2 start_;
  float width_ = 0;
  float height_ = 0;
  bool first_ = true;
};

// Width of a text in the current font.
float textWidth(std::string_view s);

// A single line of text in a colour, without ImGui's formatting (so "%" is safe).
void text(std::string_view s, Color color);

// One line of text drawn at `pos` in the window's draw list, cut with an ellipsis at `right`
// (nothing when there is no room). No item is added.
void textEllipsis(ImVec2 pos, float right, std::string_view s, Color color);

// Text wrapped at the right edge of the current region (a Column narrows it).
void wrappedText(std::string_view s, Color color);

}  // namespace mirkle::ui

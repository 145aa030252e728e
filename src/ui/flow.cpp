/*
 * Wraps items into lines by moving ImGui's cursor before each one, inside a group that the
 * constructor opens and the destructor closes. Offsets are kept relative to the start position,
 * and `flowHeight` repeats the same wrapping arithmetic without drawing.
 */
#include "ui/flow.h"

#include <algorithm>

namespace mirkle::ui {

Flow::Flow(float gap, float lineGap, float lineHeight)
    : gap_(gap), lineGap_(lineGap), fixedLine_(lineHeight) {
  start_ = ImGui::GetCursorScreenPos();
  width_ = std::max(0.0f, ImGui::GetContentRegionAvail().x);
  ImGui::BeginGroup();
}

Flow::~Flow() {
  ImGui::SetCursorScreenPos(start_);
  // Reserves the full region width, so the group's size doesn't depend on how far the last line
  // reached; an empty flow has zero height.
  ImGui::Dummy({width_, empty_ ? 0 : y_ + lineHeight_});
  ImGui::EndGroup();
}

bool Flow::next(ImVec2 size) {
  bool startsLine = empty_;
  if (!empty_) {
    // An exact fit stays: with width 100 and gap 8, 42 after 50 fits, 43 wraps.
    if (x_ + gap_ + size.x > width_) {
      x_ = 0;
      y_ += lineHeight_ + lineGap_;
      lineHeight_ = 0;
      startsLine = true;
    } else {
      x_ += gap_;
    }
  }
  const float dy = fixedLine_ > 0 ? (fixedLine_ - size.y) / 2 : 0;
  ImGui::SetCursorScreenPos({start_.x + x_, start_.y + y_ + dy});
  x_ += size.x;
  lineHeight_ = std::max({lineHeight_, size.y, fixedLine_});
  empty_ = false;
  return startsLine;
}

float Flow::room() const { return empty_ ? width_ : std::max(0.0f, width_ - x_ - gap_); }

float flowHeight(std::span<const float> widths, float itemHeight, float width, float gap,
                 float lineGap) {
  if (widths.empty()) return 0;
  int lines = 1;
  float x = widths[0];
  for (size_t i = 1; i < widths.size(); ++i) {
    if (x + gap + widths[i] > width) {
      ++lines;
      x = widths[i];
    } else {
      x += gap + widths[i];
    }
  }
  return static_cast<float>(lines) * itemHeight + static_cast<float>(lines - 1) * lineGap;
}

}  // namespace mirkle::ui

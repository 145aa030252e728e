#pragma once

// A wrapping row: items left to right that go on a new line at the region's right edge (chips,
// badges, thumbnails).

#include <span>

#include <imgui.h>

namespace mirkle::ui {

// Before each item call `next` with its size. After the scope the flow is one ImGui item as
// wide as the region and as high as its lines. With a `lineHeight`, every line is that high and
// items sit on its middle (a toolbar of controls of a few heights).
class Flow {
 public:
  Flow(float gap, float lineGap, float lineHeight = 0);
  ~Flow();
  Flow(const Flow&) = delete;
  Flow& operator=(const Flow&) = delete;

  // Places the cursor for an item of `size`: after the previous one, or at the start of the
  // next line when it would cross the right edge (an item wider than the region gets a line of
  // its own). Returns whether the item starts a line.
  bool next(ImVec2 size);
  // The width left on the current line for one more item after the gap.
  float room() const;

 private:
  ImVec2 start_;
  float width_ = 0;
  float gap_ = 0;
  float lineGap_ = 0;
  float fixedLine_ = 0;
  float x_ = 0, y_ = 0, lineHeight_ = 0;
  bool empty_ = true;
};

// The height a flow `width` wide takes for items of these widths, all `itemHeight` high.
float flowHeight(std::span<const float> widths, float itemHeight, float width, float gap,
                 float lineGap);

}  // namespace mirkle::ui

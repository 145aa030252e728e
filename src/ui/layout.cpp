#include "ui/layout.h"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "ui/draw_util.h"

namespace mirkle::ui {

using detail::extendContentTo;

Column::Column(const ColumnOptions& options) : paddingBottom_(options.padding.bottom) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const ImVec2 start = w->DC.CursorPos;
  const float avail = std::max(0.0f, ImGui::GetContentRegionAvail().x);
  const Insets& pad = options.padding;
  // With 800 available, a maximum of 600 and 20 of padding on each side, the box is 640 wide,
  // centring shifts it by 80 and the content gets 600.
  const float boxWidth = std::min(avail, options.maxWidth + pad.left + pad.right);
  boxMinX_ = start.x;
  if (options.align == Align::Center) boxMinX_ += std::floor((avail - boxWidth) / 2);
  boxMaxX_ = boxMinX_ + boxWidth;
  contentWidth_ = std::max(0.0f, boxWidth - pad.left - pad.right);

  // Outer group: the padded box. Inner group: the content, which sets the box's height.
  ImGui::SetCursorScreenPos(ImVec2(boxMinX_, start.y));
  ImGui::BeginGroup();
  ImGui::SetCursorScreenPos(ImVec2(boxMinX_ + pad.left, start.y + pad.top));
  ImGui::BeginGroup();

  // Saved so that the destructor can hand the enclosing scope its own limits back; a nested Column
  // saves the already narrowed values.
  savedContentMaxX_ = w->ContentRegionRect.Max.x;
  savedWorkMaxX_ = w->WorkRect.Max.x;
  const float contentMaxX = boxMinX_ + pad.left + contentWidth_;
  w->ContentRegionRect.Max.x = contentMaxX;
  w->WorkRect.Max.x = contentMaxX;

  if (options.gap >= 0) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing,
                        ImVec2(ImGui::GetStyle().ItemSpacing.x, options.gap));
    pushedGap_ = true;
  }
}

PageBody::PageBody(const char* id, const ColumnOptions& options) {
  ImGui::BeginChild(id, {0, 0}, false, ImGuiWindowFlags_NoBackground);
  column_.emplace(options);
}

PageBody::~PageBody() {
  column_.reset();  // the column ends inside the scroll area
  ImGui::EndChild();
}

Column::~Column() {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  if (pushedGap_) ImGui::PopStyleVar();
  w->ContentRegionRect.Max.x = savedContentMaxX_;
  w->WorkRect.Max.x = savedWorkMaxX_;
  // Closing the inner group makes the content the last item, so its bottom edge can be read. The
  // padded corner must be added before the outer group closes, or the box would lose its bottom
  // and right padding.
  ImGui::EndGroup();
  const float contentBottom = ImGui::GetItemRectMax().y;
  extendContentTo(ImVec2(boxMaxX_, contentBottom + paddingBottom_));
  ImGui::EndGroup();
}

void textEllipsis(ImVec2 pos, float right, std::string_view s, Color color) {
  if (right <= pos.x) return;
  ImGui::PushStyleColor(ImGuiCol_Text, color);
  ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), pos,
                            {right, pos.y + ImGui::GetTextLineHeight()}, right, right, s.data(),
                            s.data() + s.size(), nullptr);
  ImGui::PopStyleColor();
}

Row::Row(float height) : height_(height) {
  start_ = ImGui::GetCursorScreenPos();
  width_ = std::max(0.0f, ImGui::GetContentRegionAvail().x);
  ImGui::BeginGroup();
}

Row::~Row() {
  extendContentTo(ImVec2(start_.x + width_, start_.y + height_));
  ImGui::EndGroup();
}

void Row::next(float itemHeight, float gap) {
  // The position comes from the last submitted item, so any extra item between two calls shifts
  // the next one.
  const float x = first_ ? start_.x : ImGui::GetItemRectMax().x + gap;
  first_ = false;
  ImGui::SetCursorScreenPos(ImVec2(x, start_.y + std::floor((height_ - itemHeight) / 2)));
}

void Row::nextRight(ImVec2 itemSize) {
  first_ = false;
  ImGui::SetCursorScreenPos(
      ImVec2(start_.x + width_ - itemSize.x, start_.y + std::floor((height_ - itemSize.y) / 2)));
}

float textWidth(std::string_view s) {
  // An empty view may hold a null pointer; the literal gives ImGui a valid empty range.
  const char* b = s.empty() ? "" : s.data();
  return ImGui::CalcTextSize(b, b + s.size()).x;
}

void text(std::string_view s, Color color) {
  const char* b = s.empty() ? "" : s.data();
  ImGui::PushStyleColor(ImGuiCol_Text, color);
  ImGui::TextUnformatted(b, b + s.size());
  ImGui::PopStyleColor();
}

void wrappedText(std::string_view s, Color color) {
  ImGui::PushTextWrapPos(0.0f);
  text(s, color);
  ImGui::PopTextWrapPos();
}

}  // namespace mirkle::ui

#include <cmath>

#include "ui/draw_util.h"
#include "ui/fonts.h"
#include "ui/widgets.h"

namespace mirkle::ui {
namespace {

constexpr float kPadX = 6;
constexpr float kPadY = 2;
constexpr float kRadius = 4;
constexpr double kWash = 0.15;  // the background's opacity relative to the text colour

}  // namespace

void badge(std::string_view text, Color color) {
  FontScope font(FontRole::Small);
  const char* begin = text.empty() ? "" : text.data();
  const char* end = begin + text.size();
  const ImVec2 textSize = ImGui::CalcTextSize(begin, end);
  ImGui::Dummy(ImVec2(std::ceil(textSize.x + 2 * kPadX), std::ceil(textSize.y + 2 * kPadY)));
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const auto wash = alpha8(kWash * detail::alphaOf(color) / 255.0);
  dl->AddRectFilled(min, max, detail::styled(detail::withAlpha(color, wash)), kRadius);
  dl->AddText(ImVec2(min.x + kPadX, min.y + kPadY), detail::styled(color), begin, end);
}

}  // namespace mirkle::ui

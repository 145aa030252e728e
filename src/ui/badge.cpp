/*
 * Draws a small rounded label as a plain layout item, and measures its width beforehand for
 * callers that must place it.
 */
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

void badge(std::string_view text, Color color, Color background, Color border) {
  FontScope font(FontRole::Small);
  // An empty view may hold a null pointer, so the literal supplies a valid address for `begin` and
  // `end`.
  const char* begin = text.empty() ? "" : text.data();
  const char* end = begin + text.size();
  const ImVec2 textSize = ImGui::CalcTextSize(begin, end);
  ImGui::Dummy(ImVec2(std::ceil(textSize.x + 2 * kPadX), std::ceil(textSize.y + 2 * kPadY)));
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, max, detail::styled(background), kRadius);
  if (border != 0) dl->AddRect(min, max, detail::styled(border), kRadius, 0, 1.0f);
  dl->AddText(ImVec2(min.x + kPadX, min.y + kPadY), detail::styled(color), begin, end);
}

void badge(std::string_view text, Color color) {
  // The wash follows the text's own opacity: alpha 255 gives 0.15, alpha 128 about 0.075.
  const auto wash = alpha8(kWash * detail::alphaOf(color) / 255.0);
  badge(text, color, detail::withAlpha(color, wash));
}

// Must use the same font, padding and rounding as badge, or reserved and drawn widths drift apart.
float badgeWidth(std::string_view text) {
  FontScope font(FontRole::Small);
  const char* begin = text.empty() ? "" : text.data();
  return std::ceil(ImGui::CalcTextSize(begin, begin + text.size()).x + 2 * kPadX);
}

}  // namespace mirkle::ui

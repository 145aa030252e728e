/*
 * Keeps one font pointer per role; null entries, as before `setFonts`, fall back to ImGui's
 * current font.
 */
#include "ui/fonts.h"

namespace mirkle::ui {
namespace {

std::array<ImFont*, static_cast<size_t>(FontRole::kCount)> g_fonts{};

}  // namespace

void setFonts(const std::array<ImFont*, static_cast<size_t>(FontRole::kCount)>& fonts) {
  g_fonts = fonts;
}

ImFont* font(FontRole role) {
  ImFont* f = g_fonts[static_cast<size_t>(role)];
  return f ? f : ImGui::GetFont();
}

}  // namespace mirkle::ui

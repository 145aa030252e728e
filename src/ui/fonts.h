#pragma once

#include <array>
#include <cstddef>

#include <imgui.h>

namespace mirkle::ui {

// The faces and sizes the views draw with. Each role is one atlas entry (ImGui 1.86 bakes
// one entry per size).
enum class FontRole {
  Body,         // 13, regular: most text
  BodyBold,     // 13, bold: labels, selected items, bold runs of card text
  BodyItalic,   // 13, slanted: italic runs of card text
  Small,        // 12, regular: hints, descriptions
  Caption,      // 11, regular: subtitles, small labels
  Tiny,         // 10, regular: numbers on card art
  Heading,      // 14, bold: the name in a card's detail
  Title,        // 15, bold: panel titles
  SerifNumber,  // 14, bold serif: tier numbers
  PageTitle,    // 15, bold serif: the title row
  Mono,         // 12, monospace: versions, paths
  MonoCaption,  // 11, monospace: attack and health
  SerifLarge,   // 20, bold serif: the player's name on the stats banner
  SerifDialog,  // 17, bold serif: the name in a dialog's header
  SerifSmall,   // 13, bold serif: small section titles
  // Figures only (ASCII, bold monospace), so that large sizes cost little atlas space.
  FigureLarge,   // 27: the values of the figure tiles
  FigureBadge,   // 15: place badges
  FigureMid,     // 14: small place badges
  Figure,        // 13: figures in chips
  AvatarLetter,  // 28, bold, ASCII only: an avatar's initial
  kCount,
};

inline constexpr std::array<float, static_cast<size_t>(FontRole::kCount)> kFontSizes = {
    13, 13, 13, 12, 11, 10, 14, 15, 14, 15, 12, 11, 20, 17, 13, 27, 15, 14, 13, 28};

// The atlas owner registers the built fonts here after every rebuild.
void setFonts(const std::array<ImFont*, static_cast<size_t>(FontRole::kCount)>& fonts);

// The font for a role; ImGui's current font when no atlas was registered (unit tests).
ImFont* font(FontRole role);

// Pushes the role's font for the current scope.
class FontScope {
 public:
  explicit FontScope(FontRole role) { ImGui::PushFont(font(role)); }
  ~FontScope() { ImGui::PopFont(); }
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;
};

}  // namespace mirkle::ui

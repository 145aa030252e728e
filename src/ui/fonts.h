#pragma once

#include <array>
#include <cstddef>

#include <imgui.h>

namespace mirkle::ui {

// The faces and sizes the views draw with. A size is the height of a line (the face's ascent
// and descent, as ImGui sizes its fonts), which puts a face's em square at about 0.73 of it for
// the Latin faces and 0.69 for the CJK ones: so that no text is under 12 px at 100 %, a role
// that may draw CJK text is at least 18, and one that draws figures only at least 15. Each role
// is one atlas entry (ImGui 1.86 bakes one entry per size).
enum class FontRole {
  Body,         // 19, regular: most text
  BodyBold,     // 19, bold: labels, selected items, bold runs of card text
  BodyItalic,   // 19, slanted: italic runs of card text
  Small,        // 18, regular: hints, descriptions
  Caption,      // 18, regular: subtitles, small labels
  Tiny,         // 18, regular: numbers on card art
  Heading,      // 20, bold: the name in a card's detail
  Title,        // 21, bold: panel titles
  SerifNumber,  // 20, bold serif: tier numbers
  PageTitle,    // 22, bold serif: the title row
  Mono,         // 18, monospace: versions, paths
  MonoCaption,  // 18, monospace: attack and health, counts, times
  SerifLarge,   // 28, bold serif: the player's name on the stats banner
  SerifDialog,  // 24, bold serif: the name in a dialog's header
  SerifSmall,   // 18, bold serif: small section titles
  // Figures only (ASCII, bold monospace), so that large sizes cost little atlas space.
  FigureLarge,   // 27: the values of the figure tiles
  FigureBadge,   // 16: place badges
  FigureMid,     // 15: small place badges
  Figure,        // 15: figures in chips
  AvatarLetter,  // 28, bold, ASCII only: an avatar's initial
  kCount,
};

inline constexpr std::array<float, static_cast<size_t>(FontRole::kCount)> kFontSizes = {
    19, 19, 19, 18, 18, 18, 20, 21, 20, 22, 18, 18, 28, 24, 18, 27, 16, 15, 15, 28};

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

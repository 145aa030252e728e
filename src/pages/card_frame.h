#pragma once

// The framed card art that the compendium grid and the comps rows share: the frame with the
// art scaled to cover it, the tier or armour pill, the hover lift and glow, the tribe dots.

#include <vector>

#include <imgui.h>

#include "app/tavern_theme.h"
#include "compendium/filtering.h"
#include "ui/theme.h"

namespace mirkle {

class BitmapStore;

// A colour of the card model's tables as the UI kit draws it.
inline ui::Color colorOf(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

inline constexpr float kFrameRadius = 8;

// Where a hovered frame is on its way: the lift (0 at rest, 1 lifted by 3 points and scaled
// to 1.03) follows a spring; the glow fades in 140 ms.
struct CardHover {
  float lift = 0;
  float glow = 0;
};
CardHover cardFrameHover(ImGuiID id, bool hovered);

// The glow colour: the hovered border colour at 45 %.
ui::Color cardFrameGlow();

// The frame rectangle min..max lifted and scaled by `hover.lift`.
void liftFrame(const CardHover& hover, ImVec2& min, ImVec2& max);

// The frame's corner radius and where and how big its pill sits (the grid's frames; the comps'
// smaller thumbnails pass their own).
struct CardFrameLook {
  float radius = kFrameRadius;
  float pillInset = 6;  // from the top-left corner
  float pillIcon = 10;  // the star's size (a hero's shield is one larger)
};

// Draws the frame at min..max: glow, surface, the card's art from `bitmaps` (loaded in the
// background when missing; the frame stays empty meanwhile), border, and the pill.
void drawCardFrame(ImDrawList* dl, const CardRef& card, BitmapStore* bitmaps, ImVec2 min,
                   ImVec2 max, const CardHover& hover, const CardFrameLook& look = {});

// The tribe colours of a card: a minion's tribes (one grey dot without any), a spell's or
// hero's `Races`.
std::vector<ui::Color> raceDots(const CardRef& card);

}  // namespace mirkle

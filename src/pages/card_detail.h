#pragma once

// The card detail that the compendium cells and the comps thumbnails show in their tooltips.

#include <imgui.h>

#include "compendium/filtering.h"

namespace mirkle {

// Name with the Legendary and Duos Only badges, the subtitle, the card text in its bold and
// italic runs (or the hero's detail), and the keyword badges.
void cardDetail(const CardRef& card);

// A hero's text in italics and its hero power.
void heroDetail(const Hero& hero);

// The detail in a tooltip beside the whole cell min..max (below it where it fits), never over
// the cell and always inside the window; the item registry knows it as "tooltip:<card id>".
void cardTooltip(const CardRef& card, ImVec2 cellMin, ImVec2 cellMax);

// Characters the detail draws besides the catalogue and the card data (the font atlas must
// hold them).
std::string cardDetailText();

}  // namespace mirkle

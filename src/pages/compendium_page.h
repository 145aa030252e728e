#pragma once

#include <string>

#include "app/app.h"

namespace mirkle {

// The compendium: the call to action or the download's progress until a package exists, then
// the toolbar and the virtual grid of the filtered cards with their art.
void compendiumPage(App& a);

// Characters the compendium draws besides the catalogue and the card data (the font atlas
// must hold them).
std::string compendiumText();

}  // namespace mirkle

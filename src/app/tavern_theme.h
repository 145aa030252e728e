#pragma once

#include "ui/theme.h"

namespace mirkle {

// The application palette (gold accents on parchment and dark wood) laid over the kit's
// base theme; the base's dark flag picks the variant. The base is not changed.
ui::Theme tavernTheme(const ui::Theme& base);

}  // namespace mirkle

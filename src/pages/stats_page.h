#pragma once

#include "app/app.h"

namespace mirkle {

// The stats page: the statistics of the chosen account and window; until a match is known, the
// consent card or, once the user agreed, the card that waits for the game's logs.
void statsPage(App& a);

}  // namespace mirkle

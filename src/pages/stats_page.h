#pragma once

#include "app/app.h"

namespace mirkle {

// The stats page: until a match is known, the consent card or, once the user agreed, the card
// that waits for the game's logs.
void statsPage(app& a);

}  // namespace mirkle

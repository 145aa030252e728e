#pragma once

#include "app/app.h"

namespace mirkle {

// The match history of the hero chosen in the hero table: a dialog above every page, open
// until closed (Escape, a click outside, the close button) or until there is no snapshot.
void heroHistoryModal(App& a);

}  // namespace mirkle

#pragma once

#include "app/app.h"

namespace mirkle {

// The Match Data card: consent to log scanning, export and import of match files, the import
// of the games in the game's old logs with its progress, and the last outcome.
void recordsPanel(App& a);

}  // namespace mirkle

#pragma once

#include "app/app.h"

namespace mirkle {

// Makes sure a card package exists for the game locale of the interface language: when the
// package is missing or unusable, a download starts in the background and the window is
// redrawn once it has begun. Reading the status touches the package files, so it happens on
// the background task too.
void ensureLocalePackage(app& a);

}  // namespace mirkle

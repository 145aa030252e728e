#pragma once

#include "app/app.h"

namespace mirkle {

// Makes sure a card package exists for the game locale of the interface language: when the
// package is missing or unusable, a download starts in the background and the window is
// redrawn once it has begun. Reading the status touches the package files, so it happens on
// the background task too.
void ensureLocalePackage(app& a);

// The data status the pages read: the snapshot in `app`, taken again when `pollData` is set or
// it is older than five seconds.
DataStatus dataStatus(app& a);
// Takes a fresh snapshot.
void refreshDataStatus(app& a);
// Starts a download of the package (nothing when one runs) and takes a fresh snapshot.
void startDownload(app& a);

}  // namespace mirkle

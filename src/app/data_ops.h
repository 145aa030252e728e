#pragma once

#include "app/app.h"

namespace mirkle {

// Makes sure a card package exists for the game locale of the interface language: when the
// package is missing or unusable, a download starts in the background and the window is
// redrawn once it has begun. Reading the status touches the package files, so it happens on
// the background task too.
void ensureLocalePackage(app& a);

// The data status the pages read: the snapshot in `app`. The first read takes it at once; later
// ones, when `pollData` is set or it is older than five seconds, take a new one in the
// background (it decodes the package lists) and go on showing this one until it arrives.
DataStatus dataStatus(app& a);
// Takes a fresh snapshot at once (after the user's own action).
void refreshDataStatus(app& a);
// Starts a download of the package (nothing when one runs) and takes a fresh snapshot.
void startDownload(app& a);
// Starts an update check of the card list unless one started here is running (`checking`);
// a failure is only logged; the snapshot is taken anew when it ends.
void startCheckUpdate(app& a);

// The art cache's status the data page reads, kept like the data status but always taken in the
// background (it lists the cache folder); `imageStatusAt` stays InfinitePast until the first
// snapshot arrives.
ImageStatus imageStatus(app& a);
// Takes a new image snapshot in the background now.
void refreshImageStatus(app& a);
// Starts prefetching the package's missing art (a failure to start is only logged) and shows
// the status it started with.
void startPrefetch(app& a);
// Calls off the running prefetch.
void cancelPrefetch(app& a);

}  // namespace mirkle

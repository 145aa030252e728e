#pragma once

#include "app/app.h"

namespace mirkle {

// Makes sure a card package exists for the game locale of the interface language: when the
// package is missing or unusable, a download starts in the background and the pages show the
// status it started with. Reading the status touches the package files, so it happens on the
// background task too.
void ensureLocalePackage(App& a);

// The card package's status as last taken. Reads nothing: pollDataStatus keeps it fresh.
const DataStatus& dataStatus(const App& a);
// Stores the status read at start-up with the package's lists, before the first frame, so that
// no page shows a state the package is not in.
void storeDataStatus(App& a, DataStatus status);
// Takes a new status in the background when the last one is due (asked for, or older than five
// seconds); the pages that show it call this as they draw. One snapshot at a time.
void pollDataStatus(App& a);
// Asks for a new status now (news from the service, the user's own action): in the background,
// at once where the host runs no tasks.
void refreshDataStatus(App& a);
// Starts a download of the package in the background (nothing when one runs) and shows the
// status it started with.
void startDownload(App& a);
// Calls off the running download (the old package stays) and takes the status anew.
void cancelDownload(App& a);
// Starts an update check of the card list unless one started here is running; a failure is
// only logged; the status is taken anew when it ends.
void startCardDataCheck(App& a);

// The art cache's status as last taken (`at` stays InfinitePast until the first one arrives);
// kept like the package's, but always taken in the background (it lists the cache folder).
const ImageStatus& imageStatus(const App& a);
void pollImageStatus(App& a);
// Asks for a new art status in the background now.
void refreshImageStatus(App& a);
// Starts prefetching the package's missing art (a failure to start is only logged) and shows
// the status it started with.
void startPrefetch(App& a);
// Calls off the running prefetch.
void cancelPrefetch(App& a);

}  // namespace mirkle

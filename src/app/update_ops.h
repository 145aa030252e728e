#pragma once

// Checks for a new mirkle and its installation, off the UI thread, with the outcome posted back
// to `a.update`.

#include "app/app.h"

namespace mirkle {

// Checks the release manifest. Asked by the user, the dialog opens at once and shows the
// outcome; an automatic check opens it only when a newer version is offered. One at a time.
void startAppUpdateCheck(App& a, bool userAsked);

// Installs the offered version into the user's tree, with progress in the dialog.
void startUpdateInstall(App& a);

// Automatic updates: checks now and then every 24 hours while the program runs; nothing in a
// build without a release key.
void useAutoUpdate(App& a);

// Quits so that the installed version starts (the entry starts it once the loop has ended).
void restartIntoUpdate(App& a);

}  // namespace mirkle

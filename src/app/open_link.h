#pragma once

// Opening a web page of the app's own (the card database's site, the comps guide) in the
// user's browser.

#include <string>

#include "app/app.h"

namespace mirkle {

// Opens `url` in the default browser off the UI thread (the opener waits for the browser to
// take the page). A failure is only logged.
void openLink(App& a, std::string url);

}  // namespace mirkle

#pragma once

// Opening a web page in the user's browser.

#include <stop_token>
#include <string>

#include "absl/status/status.h"

namespace mirkle::platform {

// Opens an http or https `url` with xdg-open found on `searchPath` (PATH's form), started with
// an argument vector, never a shell. Waits for xdg-open itself, which ends once the browser has
// the page, for a few seconds at most; a stop request on `stop` ends the wait (and xdg-open)
// at once. Any other scheme, a missing xdg-open or its failure is an error.
absl::Status openInBrowser(const std::string& url, const std::string& searchPath,
                           std::stop_token stop);
// The same on the process's PATH.
absl::Status openInBrowser(const std::string& url, std::stop_token stop);

}  // namespace mirkle::platform

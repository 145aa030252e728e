#pragma once

// Opening a web page in the user's browser.

#include <string>

#include "absl/status/status.h"

namespace mirkle::platform {

// Opens an http or https `url` with xdg-open found on `searchPath` (PATH's form), started with
// an argument vector, never a shell. Waits for xdg-open, which returns once the browser has
// the page; any other scheme, a missing xdg-open or its failure is an error.
absl::Status openInBrowser(const std::string& url, const std::string& searchPath);
// The same on the process's PATH.
absl::Status openInBrowser(const std::string& url);

}  // namespace mirkle::platform

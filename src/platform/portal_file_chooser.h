#pragma once

// The pure pieces of the portal's FileChooser protocol, apart so tests can reach them.

#include <filesystem>
#include <string>
#include <string_view>

#include "absl/status/statusor.h"

namespace mirkle::platform {

// The object path on which the portal answers a request made with `token` by the connection
// whose unique bus name is `uniqueName` (":1.42" → ".../request/1_42/<token>").
std::string portalRequestPath(std::string_view uniqueName, std::string_view token);

// The local path of a "file://" URI, percent-escapes decoded. Other schemes, remote hosts,
// bad escapes and escaped NUL bytes are errors.
absl::StatusOr<std::filesystem::path> fileUriToPath(std::string_view uri);

}  // namespace mirkle::platform

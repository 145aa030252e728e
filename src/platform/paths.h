#pragma once

#include <filesystem>

#include "absl/status/statusor.h"

namespace mirkle {

// The per-user data directory: $XDG_CONFIG_HOME/mirkle, or ~/.config/mirkle when that is
// unset or not absolute. Created when missing, and kept private (0700): it holds the user's
// settings and match history.
absl::StatusOr<std::filesystem::path> userDataDir();

// The per-user cache directory: $XDG_CACHE_HOME/mirkle, or ~/.cache/mirkle when that is
// unset or not absolute. Created when missing, private (0700) like the data directory.
absl::StatusOr<std::filesystem::path> userCacheDir();

}  // namespace mirkle

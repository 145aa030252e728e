#pragma once

// The marker a release tarball carries at the top of its tree (".mirkle-release"): the release's
// version and platform, and every file and folder the tarball holds. Only the tarball carries it
// (not the .deb, not `cmake --install`), so it tells a tree the updater may replace from any
// other installation, and the unpacked release's own version from what the manifest claims.

#include <filesystem>
#include <set>
#include <string>

#include "absl/status/statusor.h"

namespace mirkle {

inline constexpr char kReleaseMarker[] = ".mirkle-release";

struct ReleaseMarker {
  std::string version;
  std::string platform;
  std::set<std::string> entries{};  // relative paths; folders end in "/"
};

// The marker at the top of `root`; NotFound without one, InvalidArgument when it is not one.
absl::StatusOr<ReleaseMarker> readReleaseMarker(const std::filesystem::path& root);

// Whether `root` is a tree a release tarball made and nothing else uses: its marker is a file of
// the user's, lists bin/mirkle, and lists every file and folder under `root` (a symlink or any
// entry it does not list means other files live there, and the tree is not the updater's).
bool isReleaseTree(const std::filesystem::path& root);

}  // namespace mirkle

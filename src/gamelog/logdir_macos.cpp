// macOS: the game's fixed locations under /Applications and the user's Library.

#include "gamelog/logdir.h"

namespace mirkle::gamelog {

namespace fs = std::filesystem;

// The game reads its log.config from the user's Library wherever it is installed.
std::vector<fs::path> logConfigPaths(const fs::path& /*installDir*/, const UserPlaces& places) {
  if (places.home.empty()) return {};
  return {
      places.home / "Library/Preferences/Blizzard/Hearthstone/log.config",
      places.home / "Library/Application Support/Blizzard/Hearthstone/log.config",
  };
}

bool gameInstalledIn(const fs::path& installDir) {
  std::error_code ec;
  return !installDir.empty() && fs::is_directory(installDir / "Hearthstone.app", ec);
}

std::vector<fs::path> discoverHearthstoneDirs(const UserPlaces& places) {
  std::vector<fs::path> out = {fs::path("/Applications/Hearthstone")};
  if (!places.home.empty()) out.push_back(places.home / "Applications/Hearthstone");
  return out;
}

}  // namespace mirkle::gamelog

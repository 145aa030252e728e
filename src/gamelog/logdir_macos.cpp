// macOS: the game's fixed locations under /Applications and the user's Library.

#include "gamelog/logdir.h"

namespace mirkle::gamelog {

namespace fs = std::filesystem;

std::vector<fs::path> logConfigPaths(const fs::path& home) {
  if (home.empty()) return {};
  return {
      home / "Library/Preferences/Blizzard/Hearthstone/log.config",
      home / "Library/Application Support/Blizzard/Hearthstone/log.config",
  };
}

std::vector<fs::path> discoverHearthstoneDirs(const fs::path& home) {
  std::vector<fs::path> out = {fs::path("/Applications/Hearthstone")};
  if (!home.empty()) out.push_back(home / "Applications/Hearthstone");
  return out;
}

}  // namespace mirkle::gamelog

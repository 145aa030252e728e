#pragma once

// Remembers folders by device and inode, so that a walk reaching one folder under several names
// (symlinks between Steam's roots and libraries, a drive letter mapping drive_c) visits it once.

#include <cstdint>
#include <filesystem>
#include <set>
#include <utility>

namespace mirkle::gamelog {

class VisitedFolders {
 public:
  // True when `dir` is an existing folder (symlinks followed) not added before.
  bool add(const std::filesystem::path& dir);

 private:
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen_;
};

}  // namespace mirkle::gamelog

#include "gamelog/visited_folders.h"

#include <sys/stat.h>

namespace mirkle::gamelog {

bool VisitedFolders::add(const std::filesystem::path& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return seen_.emplace(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino))
      .second;
}

}  // namespace mirkle::gamelog

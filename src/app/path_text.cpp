#include "app/path_text.h"

#include "gamelog/logdir.h"

namespace mirkle {

std::string shownFolder(const std::filesystem::path& folder, const std::filesystem::path& home) {
  std::filesystem::path h = home.lexically_normal();
  if (!h.has_filename()) h = h.parent_path();  // "/home/u/" is "/home/u"
  if (h.empty() || !h.is_absolute() || h == h.root_path()) return folder.string();
  const std::filesystem::path rel = folder.lexically_normal().lexically_relative(h);
  // Outside the home folder the relative form climbs out of it ("../...").
  if (rel.empty() || *rel.begin() == "..") return folder.string();
  if (rel == ".") return "~";
  return (std::filesystem::path("~") / rel).string();
}

std::string shownFolder(const std::filesystem::path& folder) {
  return shownFolder(folder, gamelog::userHomeDir());
}

}  // namespace mirkle

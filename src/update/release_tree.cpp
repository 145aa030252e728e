#include "update/release_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "absl/strings/match.h"
#include "absl/strings/str_split.h"
#include "platform/atomic_file.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

// A tarball's tree is a few dozen entries; past this the folder is plainly something else.
constexpr int kMaxTreeEntries = 10'000;
constexpr size_t kMaxMarkerBytes = 1 << 20;

}  // namespace

absl::StatusOr<ReleaseMarker> readReleaseMarker(const fs::path& root) {
  absl::StatusOr<std::string> text = readFile(root / kReleaseMarker, kMaxMarkerBytes);
  if (!text.ok()) return text.status();
  std::vector<absl::string_view> lines = absl::StrSplit(*text, '\n', absl::SkipEmpty());
  if (lines.size() < 3 || lines[0] != "mirkle-release 1" ||
      !absl::StartsWith(lines[1], "version ") || !absl::StartsWith(lines[2], "platform ")) {
    return absl::InvalidArgumentError((root / kReleaseMarker).string() + " is no release marker");
  }
  ReleaseMarker m{.version = std::string(lines[1].substr(8)),
                  .platform = std::string(lines[2].substr(9))};
  for (size_t i = 3; i < lines.size(); ++i) m.entries.emplace(lines[i]);
  return m;
}

bool isReleaseTree(const fs::path& root) {
  struct stat st {};
  const fs::path marker = root / kReleaseMarker;
  if (::lstat(marker.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
    return false;
  }
  absl::StatusOr<ReleaseMarker> m = readReleaseMarker(root);
  if (!m.ok() || !m->entries.contains("bin/mirkle")) return false;
  std::error_code ec;
  int seen = 0;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    const bool folder = it->is_directory(typeEc) && !it->is_symlink(typeEc);
    const std::string rel = fs::relative(it->path(), root, typeEc).string() + (folder ? "/" : "");
    if (rel == kReleaseMarker) continue;
    if (++seen > kMaxTreeEntries || it->is_symlink(typeEc) || !m->entries.contains(rel)) {
      return false;
    }
  }
  return !ec;
}

}  // namespace mirkle

#include "images/cache_move.h"

#include <string>

#include "platform/log.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

bool isEmptyDir(const fs::path& dir) {
  std::error_code ec;
  return fs::is_directory(dir, ec) && fs::is_empty(dir, ec) && !ec;
}

// Copies the regular files of `from` (the cache is flat) into `to`.
bool copyFiles(const fs::path& from, const fs::path& to, const CacheMoveOps& ops) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return false;
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    ops.copyFile(it->path(), to / it->path().filename(), ec);
    if (ec) {
      logf("moving the art cache: copying {} failed: {}", it->path().string(), ec.message());
      return false;
    }
  }
  return !ec;
}

}  // namespace

fs::path moveArtCache(const fs::path& from, const fs::path& to, const CacheMoveOps& ops) {
  std::error_code ec;
  if (!fs::is_directory(from, ec)) return to;
  fs::create_directories(to.parent_path(), ec);
  if (ec) {
    logf("moving the art cache: cannot create {}: {}", to.parent_path().string(), ec.message());
    return from;
  }
  // A rename replaces nothing but an empty folder.
  if (isEmptyDir(to)) fs::remove(to, ec);
  if (!fs::exists(to, ec)) {
    ops.rename(from, to, ec);
    if (!ec) return to;
  }
  // Across file systems (or onto an earlier start's files): copy, complete, then swap in.
  const fs::path staging = fs::path(to).concat(".moving");
  fs::remove_all(staging, ec);
  const bool merge = fs::exists(to, ec);
  if (!copyFiles(from, merge ? to : staging, ops)) {
    fs::remove_all(staging, ec);
    return from;
  }
  if (!merge) {
    ops.rename(staging, to, ec);
    if (ec) {
      logf("moving the art cache: cannot rename {}: {}", staging.string(), ec.message());
      fs::remove_all(staging, ec);
      return from;
    }
  }
  fs::remove_all(from, ec);
  if (ec)
    logf("moving the art cache: cannot remove the old folder {}: {}", from.string(), ec.message());
  return to;
}

}  // namespace mirkle

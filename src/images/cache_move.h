#pragma once

// The art cache moved from the user-data directory, where older versions kept it, to the
// user's cache directory, once.

#include <filesystem>
#include <functional>
#include <system_error>

namespace mirkle {

// The file operations the move uses; tests make them fail.
struct CacheMoveOps {
  std::function<void(const std::filesystem::path&, const std::filesystem::path&, std::error_code&)>
      rename = [](const auto& from, const auto& to, std::error_code& ec) {
        std::filesystem::rename(from, to, ec);
      };
  std::function<void(const std::filesystem::path&, const std::filesystem::path&, std::error_code&)>
      copyFile = [](const auto& from, const auto& to, std::error_code& ec) {
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
      };
};

// Moves `from` (an old cache folder) to `to` and returns the folder the cache should use: `to`
// when there was nothing to move or the move succeeded, `from` when it failed (the old cache
// stays whole and in use; the next start tries again). Within a file system the folder is
// renamed; across file systems its files are copied to a folder beside `to`, which is renamed
// into place once complete, and `from` is removed after. A `to` that already holds files (an
// earlier start's) is kept, and the old folder's files are added to it.
std::filesystem::path moveArtCache(const std::filesystem::path& from,
                                   const std::filesystem::path& to, const CacheMoveOps& ops = {});

}  // namespace mirkle

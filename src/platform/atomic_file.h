#pragma once

#include <filesystem>
#include <string_view>

#include <string>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/time/time.h"

namespace mirkle {

// Replaces `path` with `bytes`: writes `path` + ".tmp" (mode 0644), fsyncs it and renames it
// over `path`, so readers see either the old or the new content, never a mix. The parent
// directory must exist. On failure the old file is untouched and the ".tmp" file removed (a
// process killed mid-write still leaves one, overwritten by the next write).
absl::Status writeFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole file. `maxBytes` guards against reading an enormous file into memory: a
// larger file is an error (OutOfRange).
absl::StatusOr<std::string> readFile(const std::filesystem::path& path,
                                     size_t maxBytes = size_t{1} << 30);

// Keeps a file that could not be used out of the way of the next write: renames `path` to
// "<stem>.unreadable-YYYYMMDD-HHMMSS<extension>" beside it (local time of `now` in `zone`; "-2",
// "-3" … added when that name is taken), never replacing another file. Returns the new path.
absl::StatusOr<std::filesystem::path> keepAside(const std::filesystem::path& path, absl::Time now,
                                                absl::TimeZone zone);

}  // namespace mirkle

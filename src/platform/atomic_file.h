#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/time/time.h"

namespace mirkle {

// Replaces `path` with `bytes`: writes a temporary file of its own beside it (created
// exclusively, named "<name>.tmp-XXXXXX", with `mode`), fsyncs it, renames it over `path` and
// fsyncs the folder, so readers see either the old or the new content and a power cut cannot
// undo the replacement. Two writers of one file never share a temporary. The parent directory
// must exist. On failure the old file is untouched and the temporary removed (a process killed
// mid-write leaves one: removeWriteTemporaries at the next start).
absl::Status writeFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                             mode_t mode = 0600);

// Syncs the folder's entries (a rename, a removal) to the disk; without it they may not survive
// a power cut. File systems that cannot sync a folder at all are taken as synced.
absl::Status syncFolder(const std::filesystem::path& dir);

// A name writeFileAtomic gives its temporaries.
bool isWriteTemporary(std::string_view fileName);

// Removes the temporaries writeFileAtomic left in `dir` (not below it) when a run was cut
// short. Only for folders that no other process writes into.
void removeWriteTemporaries(const std::filesystem::path& dir);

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

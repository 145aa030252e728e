#pragma once

// Unpacking a release archive in process, from bytes already verified, so that neither the
// environment (tar and gzip from PATH, TAR_OPTIONS) nor a second read of the file can change
// what lands on disk.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "absl/status/status.h"

namespace mirkle {

// Limits a release archive stays far below; past them it is refused rather than filling a disk.
inline constexpr int64_t kMaxUnpackedBytes = int64_t{1} << 30;
inline constexpr int kMaxUnpackedMembers = 100'000;

// Unpacks the gzip-compressed tar `bytes` into the existing folder `into`. Only folders and
// regular files are accepted, each under `into`: a member with an absolute path or a ".." part,
// a link, a device or any other kind refuses the whole archive (errUpdateArchiveMember), as
// does an archive that is damaged or over the limits. Every member is the user's to read and
// write (folders to enter), and no one else's to write, whatever modes the archive gives. After a
// refusal `into` may hold part of the archive: the caller removes the folder.
absl::Status unpackReleaseArchive(std::string_view bytes, const std::filesystem::path& into);

}  // namespace mirkle

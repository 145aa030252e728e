#pragma once

// The release manifest the updater reads, and the version rule it applies.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/statusor.h"

namespace mirkle {

// The manifest is read up to this size; a larger one is refused.
inline constexpr int64_t kMaxManifestBytes = int64_t{1} << 20;

// One offered archive. Deltas and earlier archives may be listed too; this updater installs
// full archives only and reads neither.
struct releaseManifest {
  std::string version;    // as written, perhaps with a leading "v"
  std::string notes;      // Markdown; may be empty
  std::string date;       // RFC 3339; may be empty
  std::string url;        // the full archive
  int64_t size = -1;      // the archive's size in bytes; -1 when not given
  std::string signature;  // base64 Ed25519 signature of the archive
};

// A manifest from its JSON text. "version", "url" and "signature" must be non-empty strings
// ("incomplete manifest" otherwise); "size" must be a non-negative integer when present.
absl::StatusOr<releaseManifest> decodeReleaseManifest(std::string_view json);

// A version's numeric fields after dropping a leading "v" ("v0.3.10" → 0, 3, 10); none when a
// field is empty or not all digits.
std::optional<std::vector<uint64_t>> versionFields(std::string_view version);

// Whether `offered` is greater than `running`, field by field, numerically (a missing field
// counts as 0). An error when either is not a version.
absl::StatusOr<bool> isNewerVersion(std::string_view offered, std::string_view running);

}  // namespace mirkle

#pragma once

// The release manifest the updater reads, and the version rule it applies. The manifest is a
// signed statement of one release: what the updater acts on (version, platform, the archive's
// size and SHA-256, where to get it, the page to read about it) is all inside the signature, so
// whoever serves the file can neither swap the archive nor pass an old release off as new.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/statusor.h"

namespace mirkle {

// The manifest is read up to this size; a larger one is refused.
inline constexpr int64_t kMaxManifestBytes = int64_t{1} << 20;
// The only platform this build installs.
inline constexpr char kUpdatePlatform[] = "linux-amd64";

// What the signed statement says of the release.
struct ReleaseManifest {
  std::string version;  // as written, perhaps with a leading "v"
  std::string notes;    // Markdown; may be empty
  std::string date;     // RFC 3339; may be empty
  std::string url;      // the full archive
  std::string page;     // the release's download page, for installations mirkle does not replace
  int64_t size = 0;     // the archive's size in bytes
  std::string sha256;   // the archive's SHA-256, 64 lower-case hex digits
};

// The manifest {"statement": "<JSON text>", "signature": "<base64>"}: the signature (Ed25519 by
// `publicKeyBase64`) is checked over the statement's exact bytes before anything in it is read.
// The statement must be mirkle's, for kUpdatePlatform, with "version", "url" and "page" strings,
// a positive integer "size" and a "sha256" of 64 hex digits.
absl::StatusOr<ReleaseManifest> decodeReleaseManifest(std::string_view json,
                                                      std::string_view publicKeyBase64);

// A version's numeric fields after dropping a leading "v" ("v0.3.10" → 0, 3, 10); none when a
// field is empty or not all digits.
std::optional<std::vector<uint64_t>> versionFields(std::string_view version);

// Whether `offered` is greater than `running`, field by field, numerically (a missing field
// counts as 0). An error when either is not a version.
absl::StatusOr<bool> isNewerVersion(std::string_view offered, std::string_view running);

// Whether `a` and `b` are both versions and neither is newer ("v0.4" and "0.4.0" are the same).
bool isSameVersion(std::string_view a, std::string_view b);

}  // namespace mirkle

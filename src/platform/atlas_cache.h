#pragma once

#include <filesystem>
#include <string_view>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "platform/baked_atlas.h"

namespace mirkle::platform {

// A baked atlas kept on disk between runs, so that a start whose fonts, sizes and characters
// are unchanged renders no glyph. `key` names everything the pixels depend on besides the
// characters (the font files, the entries, the scale); the file holds it, a checksum of the
// rest, and the characters the atlas was made for.
absl::Status writeAtlasCache(const std::filesystem::path& file, std::string_view key,
                             const BakedAtlas& atlas);

// The atlas the file holds. NotFound: no file; FailedPrecondition: made under another key;
// DataLoss: damaged or cut short (never half-read into an atlas).
absl::StatusOr<BakedAtlas> readAtlasCache(const std::filesystem::path& file, std::string_view key);

}  // namespace mirkle::platform

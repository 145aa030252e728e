#pragma once

// Ed25519 signatures of release archives.

#include <filesystem>
#include <string_view>

#include "absl/status/status.h"

namespace mirkle {

// OK when `signatureBase64` (standard base64 of 64 bytes) is a valid Ed25519 signature of the
// file at `archive` by the key `publicKeyBase64` (standard base64 of 32 bytes). Anything else
// (a bad encoding, a wrong key, another file) is an error that names the cause.
absl::Status verifyArchiveSignature(const std::filesystem::path& archive,
                                    std::string_view signatureBase64,
                                    std::string_view publicKeyBase64);

}  // namespace mirkle

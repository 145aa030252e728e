#pragma once

// The cryptography of releases: Ed25519 signatures of manifests and SHA-256 of archives.

#include <string>
#include <string_view>

#include "absl/status/status.h"

namespace mirkle {

// OK when `signatureBase64` (standard base64 of 64 bytes) is a valid Ed25519 signature of
// `message` by the key `publicKeyBase64` (standard base64 of 32 bytes). Anything else (a bad
// encoding, a wrong key, other bytes) is an error that names the cause.
absl::Status verifyReleaseSignature(std::string_view message, std::string_view signatureBase64,
                                    std::string_view publicKeyBase64);

// The SHA-256 of `bytes` in lower-case hex.
std::string sha256Hex(std::string_view bytes);

}  // namespace mirkle

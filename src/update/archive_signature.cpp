/*
 * Checks a detached Ed25519 signature over a whole file held in memory. The key and then the
 * signature are decoded first, so a malformed one is reported without reading the archive.
 */
#include "update/archive_signature.h"

#include <sodium.h>

#include <array>
#include <string>

#include "locales/apperr.h"
#include "platform/atomic_file.h"

namespace mirkle {
namespace {

// Standard base64 of exactly N bytes.
template <size_t N>
bool decodeExactly(std::string_view base64, std::array<unsigned char, N>& out) {
  size_t len = 0;
  // With no end pointer given, libsodium fails on trailing characters, and also when the data
  // overflows `out`. Data that is too short decodes without error, so the length test catches it:
  // 31 bytes for a 32-byte key leave len at 31.
  return sodium_base642bin(out.data(), out.size(), base64.data(), base64.size(), nullptr, &len,
                           nullptr, sodium_base64_VARIANT_ORIGINAL) == 0 &&
         len == N;
}

}  // namespace

absl::Status verifyArchiveSignature(const std::filesystem::path& archive,
                                    std::string_view signatureBase64,
                                    std::string_view publicKeyBase64) {
  // Returns 1 when the library is already initialised, so only a negative result is a failure.
  if (sodium_init() < 0) return absl::InternalError("libsodium could not start");
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
  if (!decodeExactly(publicKeyBase64, key)) {
    return locales::localizedError("errUpdateBadKey", {}, absl::StatusCode::kFailedPrecondition);
  }
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  if (!decodeExactly(signatureBase64, signature)) {
    return locales::localizedError("errUpdateBadSignature", {}, absl::StatusCode::kInvalidArgument);
  }
  // Release archives are a few megabytes: read whole, within a generous cap.
  absl::StatusOr<std::string> body = readFile(archive, size_t{512} << 20);
  // A read failure keeps its own status and is not reported as a bad signature.
  if (!body.ok()) return body.status();
  if (crypto_sign_verify_detached(signature.data(),
                                  reinterpret_cast<const unsigned char*>(body->data()),
                                  body->size(), key.data()) != 0) {
    return locales::localizedError("errUpdateSignatureFails", {},
                                   absl::StatusCode::kPermissionDenied);
  }
  return absl::OkStatus();
}

}  // namespace mirkle

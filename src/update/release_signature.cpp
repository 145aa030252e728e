/*
 * Verifies detached Ed25519 signatures over bytes in memory and computes SHA-256 digests as hex
 * text, both through libsodium. The two functions share no state, and verification initialises the
 * library itself.
 */
#include "update/release_signature.h"

#include <sodium.h>

#include <array>
#include <string>

#include "locales/apperr.h"

namespace mirkle {
namespace {

// Standard base64 of exactly N bytes.
template <size_t N>
bool decodeExactly(std::string_view base64, std::array<unsigned char, N>& out) {
  // `len` receives the number of bytes decoded. Without comparing it to N, a short value would
  // pass with the rest of the array still zero.
  size_t len = 0;
  return sodium_base642bin(out.data(), out.size(), base64.data(), base64.size(), nullptr, &len,
                           nullptr, sodium_base64_VARIANT_ORIGINAL) == 0 &&
         len == N;
}

}  // namespace

absl::Status verifyReleaseSignature(std::string_view message, std::string_view signatureBase64,
                                    std::string_view publicKeyBase64) {
  // Repeated initialisation is harmless, so each call can do it without a shared flag.
  if (sodium_init() < 0) return absl::InternalError("libsodium could not start");
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
  // Each cause has its own status code: a bad key is a failed precondition, a bad signature
  // encoding an invalid argument, and a mismatch permission denied.
  if (!decodeExactly(publicKeyBase64, key)) {
    return locales::localizedError("errUpdateBadKey", {}, absl::StatusCode::kFailedPrecondition);
  }
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  if (!decodeExactly(signatureBase64, signature)) {
    return locales::localizedError("errUpdateBadSignature", {}, absl::StatusCode::kInvalidArgument);
  }
  if (crypto_sign_verify_detached(signature.data(),
                                  reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size(), key.data()) != 0) {
    return locales::localizedError("errUpdateSignatureFails", {},
                                   absl::StatusCode::kPermissionDenied);
  }
  return absl::OkStatus();
}

std::string sha256Hex(std::string_view bytes) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size());
  // sodium_bin2hex needs room for a closing NUL: 32 digest bytes take 65 characters, cut to 64
  // below.
  std::string hex(digest.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  hex.pop_back();  // the terminating NUL
  return hex;
}

}  // namespace mirkle

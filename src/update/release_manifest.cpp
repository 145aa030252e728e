#include "update/release_manifest.h"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "absl/strings/ascii.h"
#include "absl/strings/str_split.h"
#include "locales/apperr.h"
#include "update/release_signature.h"

namespace mirkle {

namespace {

absl::Status manifestError(std::string_view key) {
  return locales::localizedError(key, {}, absl::StatusCode::kInvalidArgument);
}

// The object `text` holds, or a discarded value.
nlohmann::json objectOf(std::string_view text) {
  // With exceptions off, malformed text gives a discarded value. Valid JSON that is no object is
  // mapped to the same, so callers need one test.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  return doc.is_object() ? doc : nlohmann::json(nlohmann::json::value_t::discarded);
}

// A missing key and a value of another type both give an empty string, so required fields need
// only an emptiness test.
std::string textOf(const nlohmann::json& doc, const char* key) {
  const auto it = doc.find(key);
  return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool isSha256Hex(std::string_view s) {
  return s.size() == 64 &&
         std::all_of(s.begin(), s.end(), [](char c) { return absl::ascii_isxdigit(c); });
}

}  // namespace

absl::StatusOr<ReleaseManifest> decodeReleaseManifest(std::string_view json,
                                                      std::string_view publicKeyBase64) {
  if (static_cast<int64_t>(json.size()) > kMaxManifestBytes) {
    return manifestError("errUpdateManifestTooLarge");
  }
  const nlohmann::json doc = objectOf(json);
  if (doc.is_discarded()) return manifestError("errUpdateManifestNotJson");
  const std::string statement = textOf(doc, "statement");
  const std::string signature = textOf(doc, "signature");
  if (statement.empty() || signature.empty()) return manifestError("errUpdateManifestIncomplete");
  // Nothing of the statement is read before its signature holds.
  if (absl::Status st = verifyReleaseSignature(statement, signature, publicKeyBase64); !st.ok()) {
    return st;
  }
  const nlohmann::json said = objectOf(statement);
  if (said.is_discarded()) return manifestError("errUpdateManifestNotJson");
  if (textOf(said, "app") != "mirkle" || textOf(said, "platform") != kUpdatePlatform) {
    return manifestError("errUpdateOtherPlatform");
  }
  ReleaseManifest m{.version = textOf(said, "version"),
                    .notes = textOf(said, "notes"),
                    .date = textOf(said, "date"),
                    .url = textOf(said, "url"),
                    .page = textOf(said, "page"),
                    .sha256 = absl::AsciiStrToLower(textOf(said, "sha256"))};
  if (m.version.empty() || m.url.empty() || m.page.empty() || !isSha256Hex(m.sha256)) {
    return manifestError("errUpdateManifestIncomplete");
  }
  const auto size = said.find("size");
  if (size == said.end() || !size->is_number_integer() || size->get<int64_t>() <= 0) {
    return manifestError("errUpdateManifestSize");
  }
  m.size = size->get<int64_t>();
  return m;
}

std::optional<std::vector<uint64_t>> versionFields(std::string_view version) {
  if (!version.empty() && version.front() == 'v') version.remove_prefix(1);
  std::vector<uint64_t> out;
  // Empty parts are kept by the split, so "1..2", "1." and an empty version all reach the test
  // below with an empty field.
  for (absl::string_view field :
       absl::StrSplit(absl::string_view(version.data(), version.size()), '.')) {
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
    // The whole field must be consumed: "10-rc1" stops at the dash and is refused. A number beyond
    // 64 bits sets ec.
    if (field.empty() || ec != std::errc() || end != field.data() + field.size()) {
      return std::nullopt;
    }
    out.push_back(v);
  }
  return out;
}

absl::StatusOr<bool> isNewerVersion(std::string_view offered, std::string_view running) {
  const auto a = versionFields(offered);
  const auto b = versionFields(running);
  auto notVersion = [](std::string_view text) {
    return locales::localizedError("errUpdateNotVersion", {{"version", std::string(text)}},
                                   absl::StatusCode::kInvalidArgument);
  };
  if (!a) return notVersion(offered);
  if (!b) return notVersion(running);
  // "0.10" against "0.9.5" is decided at the second field, 10 over 9. "1.2" against "1.2.0" runs
  // to the third, where the missing field reads as 0, and ends as not newer.
  const size_t n = std::max(a->size(), b->size());
  for (size_t i = 0; i < n; ++i) {
    const uint64_t x = i < a->size() ? (*a)[i] : 0;
    const uint64_t y = i < b->size() ? (*b)[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

// Equality is "not newer" in both directions. Text that is no version is not the same even as
// itself.
bool isSameVersion(std::string_view a, std::string_view b) {
  absl::StatusOr<bool> above = isNewerVersion(a, b);
  absl::StatusOr<bool> below = isNewerVersion(b, a);
  return above.ok() && below.ok() && !*above && !*below;
}

}  // namespace mirkle

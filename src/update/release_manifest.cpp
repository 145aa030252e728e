#include "update/release_manifest.h"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "absl/strings/str_split.h"
#include "locales/apperr.h"

namespace mirkle {

absl::StatusOr<releaseManifest> decodeReleaseManifest(std::string_view json) {
  if (static_cast<int64_t>(json.size()) > kMaxManifestBytes) {
    return locales::localizedError("errUpdateManifestTooLarge", {},
                                   absl::StatusCode::kInvalidArgument);
  }
  const nlohmann::json doc = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) {
    return locales::localizedError("errUpdateManifestNotJson", {},
                                   absl::StatusCode::kInvalidArgument);
  }
  auto text = [&](const char* key) -> std::string {
    const auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  releaseManifest m{.version = text("version"),
                    .notes = text("notes"),
                    .date = text("date"),
                    .url = text("url"),
                    .signature = text("signature")};
  if (m.version.empty() || m.url.empty() || m.signature.empty()) {
    return locales::localizedError("errUpdateManifestIncomplete", {},
                                   absl::StatusCode::kInvalidArgument);
  }
  if (const auto it = doc.find("size"); it != doc.end()) {
    if (!it->is_number_integer() || it->get<int64_t>() < 0) {
      return locales::localizedError("errUpdateManifestSize", {},
                                     absl::StatusCode::kInvalidArgument);
    }
    m.size = it->get<int64_t>();
  }
  return m;
}

std::optional<std::vector<uint64_t>> versionFields(std::string_view version) {
  if (!version.empty() && version.front() == 'v') version.remove_prefix(1);
  std::vector<uint64_t> out;
  for (absl::string_view field :
       absl::StrSplit(absl::string_view(version.data(), version.size()), '.')) {
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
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
  const size_t n = std::max(a->size(), b->size());
  for (size_t i = 0; i < n; ++i) {
    const uint64_t x = i < a->size() ? (*a)[i] : 0;
    const uint64_t y = i < b->size() ? (*b)[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

}  // namespace mirkle

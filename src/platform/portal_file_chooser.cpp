/*
 * Turns bus names into request paths and file URIs into local paths by text work alone, without
 * touching the bus or the disk, so a returned path need not exist.
 */
#include "platform/portal_file_chooser.h"

#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"

namespace mirkle::platform {
namespace {

// The -1 for a non-digit lets the caller test both halves of an escape before combining them.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

absl::string_view view(std::string_view s) { return absl::string_view(s.data(), s.size()); }

}  // namespace

std::string portalRequestPath(std::string_view uniqueName, std::string_view token) {
  std::string sender(uniqueName.starts_with(':') ? uniqueName.substr(1) : uniqueName);
  // An element of a D-Bus object path allows only letters, digits and underscores, so the dots of
  // a unique name cannot stay.
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return absl::StrCat("/org/freedesktop/portal/desktop/request/", sender, "/", view(token));
}

absl::StatusOr<std::filesystem::path> fileUriToPath(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() < kScheme.size() || !absl::EqualsIgnoreCase(view(uri.substr(0, 7)), "file://")) {
    return absl::InvalidArgumentError(absl::StrCat("not a file URI: ", view(uri)));
  }
  std::string_view rest = uri.substr(kScheme.size());
  if (rest.starts_with("localhost/")) rest.remove_prefix(std::string_view("localhost").size());
  if (!rest.starts_with('/')) {
    return absl::InvalidArgumentError(absl::StrCat("file URI on another host: ", view(uri)));
  }
  std::string path;
  path.reserve(rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // Both digits must lie inside the text: in "/a%2" the index i is 2 and i + 2 equals the size
    // 4, so the escape is refused.
    int hi = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
    int lo = i + 2 < rest.size() ? hexValue(rest[i + 2]) : -1;
    if (hi < 0 || lo < 0) {
      return absl::InvalidArgumentError(absl::StrCat("bad escape in file URI: ", view(uri)));
    }
    char c = static_cast<char>(hi * 16 + lo);
    if (c == '\0') return absl::InvalidArgumentError("file URI holds a NUL byte");
    path += c;
    i += 2;
  }
  return std::filesystem::path(path);
}

}  // namespace mirkle::platform

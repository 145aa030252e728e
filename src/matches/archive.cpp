#include "matches/archive.h"

#include <optional>
#include <string>

#include "absl/status/statusor.h"
#include "absl/time/clock.h"
#include "locales/apperr.h"
#include "matches/records.h"
#include "platform/atomic_file.h"
#include "platform/log.h"

namespace mirkle {
namespace {

// A year of daily play is a few MB; anything near this is not an archive of ours.
constexpr size_t kMaxArchiveBytes = size_t{1} << 30;

}  // namespace

ArchiveLoad loadImportedMatches(const std::filesystem::path& path) {
  if (path.empty()) return {};
  absl::StatusOr<std::string> bytes = readFile(path, kMaxArchiveBytes);
  if (!bytes.ok()) {
    if (absl::IsNotFound(bytes.status())) return {};
    logf("reading the match archive failed: {}", bytes.status());
    return {.unreadable = bytes.status()};
  }
  absl::StatusOr<std::vector<Match>> matches = parseMatchesBackup(*bytes);
  if (!matches.ok()) {
    // An archive of our own form without a match is merely empty.
    if (std::optional<locales::LocalizedErrorInfo> info =
            locales::localizedErrorInfo(matches.status());
        info && info->key == "errMatchesEmpty") {
      return {};
    }
    logf("the match archive cannot be parsed (ignored): {}", matches.status());
    return {.unparsable = true};
  }
  return {.matches = *std::move(matches)};
}

absl::Status saveImportedMatches(const std::filesystem::path& path,
                                 const std::vector<Match>& matches, absl::Time now,
                                 absl::TimeZone zone) {
  if (path.empty()) return absl::InvalidArgumentError("imported matches path is empty");
  absl::StatusOr<std::string> bytes = exportMatchesBackup(matches, now, zone);
  if (!bytes.ok()) return bytes.status();
  return writeFileAtomic(path, *bytes);
}

absl::Status saveImportedMatches(const std::filesystem::path& path,
                                 const std::vector<Match>& matches) {
  return saveImportedMatches(path, matches, absl::Now());
}

}  // namespace mirkle

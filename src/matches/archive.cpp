#include "matches/archive.h"

#include <string>

#include "absl/status/statusor.h"
#include "absl/time/clock.h"
#include "matches/records.h"
#include "platform/atomic_file.h"
#include "platform/log.h"

namespace mirkle {
namespace {

// A year of daily play is a few MB; anything near this is not an archive of ours.
constexpr size_t kMaxArchiveBytes = size_t{1} << 30;

}  // namespace

std::vector<bgMatch> loadImportedMatches(const std::filesystem::path& path) {
  if (path.empty()) return {};
  absl::StatusOr<std::string> bytes = readFile(path, kMaxArchiveBytes);
  if (!bytes.ok()) {
    if (!absl::IsNotFound(bytes.status())) {
      logf("读取导入战绩归档失败: {}", bytes.status());
    }
    return {};
  }
  absl::StatusOr<std::vector<bgMatch>> matches = parseMatchesBackup(*bytes);
  if (!matches.ok()) {
    logf("导入战绩归档无法解析（忽略）: {}", matches.status());
    return {};
  }
  return *std::move(matches);
}

absl::Status saveImportedMatches(const std::filesystem::path& path,
                                 const std::vector<bgMatch>& matches, absl::Time now,
                                 absl::TimeZone zone) {
  if (path.empty()) return absl::InvalidArgumentError("imported matches path is empty");
  absl::StatusOr<std::string> bytes = exportMatchesBackup(matches, now, zone);
  if (!bytes.ok()) return bytes.status();
  return writeFileAtomic(path, *bytes);
}

absl::Status saveImportedMatches(const std::filesystem::path& path,
                                 const std::vector<bgMatch>& matches) {
  return saveImportedMatches(path, matches, absl::Now());
}

}  // namespace mirkle

// libFuzzer entry for the match backup reader: any bytes must give matches or an error, never a
// crash. Whatever it accepts must survive a write and a second read unchanged, and merging the
// list into itself must add nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "matches/merge.h"
#include "matches/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  absl::StatusOr<std::vector<mirkle::Match>> matches = mirkle::parseMatchesBackup(bytes);
  if (!matches.ok()) return 0;
  if (matches->empty()) __builtin_trap();

  absl::StatusOr<std::string> again = mirkle::exportMatchesBackup(
      *matches, absl::FromUnixSeconds(1'780'000'000), absl::UTCTimeZone());
  if (!again.ok()) __builtin_trap();
  absl::StatusOr<std::vector<mirkle::Match>> reread = mirkle::parseMatchesBackup(*again);
  if (!reread.ok() || *reread != *matches) __builtin_trap();

  const mirkle::MergeResult self = mirkle::mergeMatches(*matches, *matches);
  if (self.added != 0 || self.matches.size() != matches->size()) __builtin_trap();
  if (!std::is_sorted(
          self.matches.begin(), self.matches.end(),
          [](const mirkle::Match& a, const mirkle::Match& b) { return a.start < b.start; })) {
    __builtin_trap();
  }
  return 0;
}

// The JSON forms of finished matches: one record per match, and the backup file that is both
// the export format and the local archive importedMatches.json.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "absl/hash/hash.h"
#include "absl/status/statusor.h"
#include "absl/time/time.h"
#include "gamelog/parser.h"

namespace mirkle {

// The identity of a match for duplicate detection: its start in whole seconds since the Unix
// epoch (rounded down) and its hero id, compared exactly.
struct MatchKey {
  int64_t sec = 0;
  std::string hero;

  friend bool operator==(const MatchKey&, const MatchKey&) = default;
  template <typename H>
  friend H AbslHashValue(H h, const MatchKey& k) {
    return H::combine(std::move(h), k.sec, k.hero);
  }
};

MatchKey keyOf(const Match& match);

// A start that means "no start": the default of bgMatch (the Unix epoch) or the zero time other
// writers of this format put there (0001-01-01T00:00:00Z). Such matches are never merged.
bool isZeroStart(absl::Time start);

// An instant together with the UTC offset it was written or read with, so that a record read
// from a file is written back with the same text.
struct MatchTime {
  absl::Time time = absl::UnixEpoch();
  int32_t offsetSeconds = 0;  // east of UTC

  friend bool operator==(const MatchTime&, const MatchTime&) = default;
};

// RFC 3339 with as many fractional digits as needed (none for a whole second) and the offset;
// "Z" for offset 0: "2026-12-14T20:05:09.5+08:00".
std::string formatMatchTime(const MatchTime& t);
// Strict RFC 3339: "YYYY-MM-DDThh:mm:ss[.frac](Z|±hh:mm)" with a real calendar date; anything
// else (abseil's "infinite-future", leap seconds, a missing offset) is an error.
absl::StatusOr<MatchTime> parseMatchTime(std::string_view text);

// One match as a file holds it. Empty members are left out of the JSON.
struct MatchFileRecord {
  MatchTime start;
  std::string heroId;
  int64_t heroDbf = 0;
  int place = 0;
  bool duos = false;
  bool friendly = false;
  std::vector<std::string> tribes;
  std::vector<std::string> boardIds;
  std::string playerName;
  std::string account;

  // The match the record describes (the offset of its start is dropped).
  Match match() const;

  friend bool operator==(const MatchFileRecord&, const MatchFileRecord&) = default;
};

// The start is written with the match's own offset when it has one (it came from a file), else
// with `zone`'s offset in force at that instant (so two matches of one day may differ across a
// daylight-saving change).
MatchFileRecord matchToRecord(const Match& match, absl::TimeZone zone);

inline constexpr std::string_view kBackupApp = "mirkle";
inline constexpr std::string_view kBackupType = "bgMatches";
inline constexpr int64_t kBackupVersion = 1;

// The whole backup file, members in file order.
struct MatchesBackup {
  std::string app = std::string(kBackupApp);
  std::string type = std::string(kBackupType);
  int64_t version = kBackupVersion;
  std::string exportedAt;  // left out when empty
  std::vector<MatchFileRecord> matches;
};

// Two-space indented JSON, no trailing newline. Text that is not valid UTF-8 is written with
// U+FFFD in place of the bad bytes.
absl::StatusOr<std::string> encodeMatchesBackup(const MatchesBackup& backup);
// The document as it stands, without judging app, type, version or starts. Malformed JSON or a
// member of the wrong type is errMatchesParse; unknown members are ignored; a null member
// counts as absent.
absl::StatusOr<MatchesBackup> decodeMatchesBackup(std::string_view bytes);

// The backup of `matches` in their order, "exportedAt" = `now` to the second, every time written
// with its offset in `zone`.
absl::StatusOr<std::string> exportMatchesBackup(const std::vector<Match>& matches, absl::Time now,
                                                absl::TimeZone zone = absl::LocalTimeZone());

// The matches of a backup file in file order. Errors, in this order: errMatchesParse,
// errMatchesNotBackup (app or type), errMatchesVersion, errMatchesEmpty (no record with a
// start left after dropping those without one).
absl::StatusOr<std::vector<Match>> parseMatchesBackup(std::string_view bytes);

// The name offered when exporting: "mirkle-matches-YYYYMMDD.json" for the local date of `now`.
std::string exportFileName(absl::Time now, absl::TimeZone zone = absl::LocalTimeZone());

}  // namespace mirkle

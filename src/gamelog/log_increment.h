#pragma once

// Tailing a log file: each call hands over the complete lines appended since the last one.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "absl/status/status.h"

namespace mirkle::gamelog {

// Bytes read per system call. Memory stays near this plus the longest line, whatever the
// file's size, so a game that logged for days costs no more than a short one.
inline constexpr size_t kLogReadChunk = size_t{4} << 20;
// A longer line is no game line (the longest real ones are a few hundred bytes); it is
// skipped so that a file without line breaks cannot make the reader grow without bound.
inline constexpr size_t kMaxLogLine = size_t{4} << 20;

struct LogReadOptions {
  size_t chunk = kLogReadChunk;
  size_t maxLine = kMaxLogLine;
  // The file is complete (an old log read whole): a last line without "\n" counts too.
  bool finished = false;
};

// How far a log file has been read: which file (its device and inode, so that a file replaced
// under the same name is recognised whatever its size) and the offset after the last line fed.
struct LogPosition {
  uint64_t device = 0;
  uint64_t inode = 0;  // 0: no file read yet
  int64_t offset = 0;
  // The file's first bytes (up to kLogHeadBytes), hashed: a deleted file's inode can be given
  // to the next one, whose first line (with its time stamp) differs.
  uint64_t headHash = 0;
  int64_t headLength = 0;
  bool operator==(const LogPosition&) const = default;
};

inline constexpr int64_t kLogHeadBytes = 64;

// The device and inode of the file at `path` (offset 0); nullopt when it cannot be stat'ed.
std::optional<LogPosition> fileIdentity(const std::filesystem::path& path);

// Feeds `consume` every non-empty line (one trailing "\r" removed) that lies wholly between
// the offset and the file's current end, and moves the offset just past the last "\n"
// consumed. A partial last line waits for the next call. Another file than the one `at` names
// (replaced under the same name) is read from its start. The same file grown smaller than the
// offset was truncated: the offset becomes 0 and nothing is read until the next call. An
// unreadable file leaves `at` as it was; a read error part-way keeps the lines already
// consumed, so no line is ever fed twice; both return the error. `stop`, when set, ends the
// read between chunks at a line boundary.
absl::Status readLogIncrement(const std::filesystem::path& path, LogPosition& at,
                              const std::function<void(std::string_view)>& consume,
                              const std::atomic<bool>* stop = nullptr, LogReadOptions options = {});

}  // namespace mirkle::gamelog

#pragma once

// Tailing a log file: each call hands over the complete lines appended since the last one.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "absl/status/status.h"

namespace mirkle::gamelog {

// Bytes read per system call. Memory stays near this plus the longest line, whatever the
// file's size, so a game that logged for days costs no more than a short one.
inline constexpr size_t kLogReadChunk = size_t{4} << 20;
// A longer line is no game line (the longest real ones are a few hundred bytes); it is
// skipped so that a file without line breaks cannot make the reader grow without bound.
inline constexpr size_t kMaxLogLine = size_t{4} << 20;

struct logReadOptions {
  size_t chunk = kLogReadChunk;
  size_t maxLine = kMaxLogLine;
  // The file is complete (an old log read whole): a last line without "\n" counts too.
  bool finished = false;
};

// Feeds `consume` every non-empty line (one trailing "\r" removed) that lies wholly between
// `offset` and the file's current end, and moves `offset` just past the last "\n" consumed.
// A partial last line waits for the next call. A file smaller than `offset` was truncated or
// replaced: `offset` becomes 0 and nothing is read until the next call. An unreadable file
// leaves `offset` as it was; a read error part-way keeps the lines already consumed, so no line
// is ever fed twice; both return the error. `stop`, when set, ends the read between chunks at
// a line boundary.
absl::Status readLogIncrement(const std::filesystem::path& path, int64_t& offset,
                              const std::function<void(std::string_view)>& consume,
                              const std::atomic<bool>* stop = nullptr, logReadOptions options = {});

}  // namespace mirkle::gamelog

#pragma once

// What the art cache reports to the UI, in a header of its own so that views can hold a status
// without the cache's dependencies.

#include <cstdint>
#include <string>

namespace mirkle {

// The states of ImageStatus::State.
inline constexpr char kImageStateIdle[] = "idle";
inline constexpr char kImageStatePrefetching[] = "prefetching";

// The art cache as the data page shows it. Members carry "{}" so designated initialisers may
// name only some of them.
struct ImageStatus {
  std::string State = kImageStateIdle;
  int64_t TotalCount = 0;   // card IDs of the package whose art belongs in the cache
  int64_t CachedCount = 0;  // how many of them have a file
  int64_t FailedCount = 0;  // cards that failed in the current or last prefetch
  int64_t CacheBytes = 0;   // all cache files, whether or not of the package
  std::string LastError{};  // the last prefetch failure's text; "" when none
  bool operator==(const ImageStatus&) const = default;
};

}  // namespace mirkle

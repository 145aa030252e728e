#pragma once

#include <optional>
#include <set>

#include "absl/time/time.h"

namespace mirkle::platform {

// The times at which the loop must draw a frame on its own. Every requested time is kept, so a
// near one (an art retry) never hides a far one (the stats' midnight roll-over). A request
// within a frame's time after one already kept is served by it.
class FrameDeadlines {
 public:
  void add(absl::Time due);
  // The earliest time kept; none when nothing is due.
  std::optional<absl::Time> next() const;
  // Forgets every time up to `now`; true when there was one (a frame is due).
  bool takeDue(absl::Time now);
  size_t size() const { return due_.size(); }

 private:
  std::set<absl::Time> due_;
};

}  // namespace mirkle::platform

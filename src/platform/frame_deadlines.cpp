#include "platform/frame_deadlines.h"

namespace mirkle::platform {
namespace {

// A frame drawn this much after its time is as good as one on time, and polls asked for on
// every frame of an animation would otherwise pile up one deadline per frame.
constexpr absl::Duration kServedBy = absl::Milliseconds(16);

}  // namespace

void FrameDeadlines::add(absl::Time due) {
  auto later = due_.lower_bound(due);
  if (later != due_.end() && *later - due <= kServedBy) return;
  due_.insert(due);
}

std::optional<absl::Time> FrameDeadlines::next() const {
  if (due_.empty()) return std::nullopt;
  return *due_.begin();
}

bool FrameDeadlines::takeDue(absl::Time now) {
  auto end = due_.upper_bound(now);
  if (end == due_.begin()) return false;
  due_.erase(due_.begin(), end);
  return true;
}

}  // namespace mirkle::platform

#pragma once

// A value derived from inputs and kept until they change, so that a page rebuilds its lists
// only when what they are made of changed, not on every frame (the way a filtered index is kept
// until the filter changes). The key holds the inputs by value; comparing it is the whole cost
// of a frame that changes nothing.

#include <optional>
#include <type_traits>
#include <utility>

namespace mirkle::ui {

template <typename Key, typename Value>
class Derived {
 public:
  // The value for `key`: made again only when `key` differs from the key of the kept value (or
  // nothing is kept yet), by `make()` or, for a `make(Value&)`, in place over the old value so
  // that its buffers are reused.
  template <typename Make>
  const Value& get(const Key& key, Make&& make) {
    if (!key_ || !(*key_ == key)) {
      if constexpr (std::is_invocable_v<Make, Value&>) {
        std::forward<Make>(make)(value_);
      } else {
        value_ = std::forward<Make>(make)();
      }
      key_ = key;
    }
    return value_;
  }

  // The value last made (a default one before the first `get`).
  const Value& value() const { return value_; }
  // The next `get` makes the value again.
  void invalidate() { key_.reset(); }

 private:
  std::optional<Key> key_;
  Value value_{};
};

}  // namespace mirkle::ui

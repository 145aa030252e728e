#pragma once

#include <string_view>

#include "absl/strings/string_view.h"

namespace mirkle {

// Hash keys as abseil's own string view, which abseil hashes with its fast string hash.
inline absl::string_view hashKey(std::string_view s) {
  return absl::string_view(s.data(), s.size());
}

}  // namespace mirkle

/*
 * Formats byte counts as text; progress lines reuse the size format for both amounts.
 */
#include "data/byte_format.h"

#include <algorithm>

#include <fmt/format.h>

namespace mirkle {

std::string formatBytes(int64_t n) {
  if (n <= 0) return "—";
  constexpr int64_t kMiB = 1 << 20;
  if (n >= kMiB) return fmt::format("{:.1f} MB", static_cast<double>(n) / kMiB);
  // Rounding down keeps 1048575 bytes at 1023 KB.
  return fmt::format("{} KB", n / 1024);
}

std::string progressLabel(int64_t received, int64_t total) {
  int64_t percent = 0;
  if (total > 0) {
    // Divided as doubles, since integer division would give 0 until received reached total.
    percent = std::min<int64_t>(
        static_cast<int64_t>(static_cast<double>(received) / static_cast<double>(total) * 100),
        100);
  }
  return fmt::format("{} / {} · {}%", formatBytes(received), formatBytes(total), percent);
}

}  // namespace mirkle

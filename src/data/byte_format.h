#pragma once

// How sizes and download progress read on screen.

#include <cstdint>
#include <string>

namespace mirkle {

// "—" for 0 or less; "%.1f MB" from 1 MiB up; else whole KiB, rounded down ("0 KB" below 1 KiB).
std::string formatBytes(int64_t n);

// "3.2 MB / 10.5 MB · 30%": the percentage cut to a whole number, at most 100, 0 when the
// total is unknown (0 or less).
std::string progressLabel(int64_t received, int64_t total);

}  // namespace mirkle

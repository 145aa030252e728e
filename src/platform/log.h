#pragma once

#include <string_view>

#include <fmt/format.h>

namespace mirkle {

// Writes one diagnostic line to standard error, prefixed with the local date and time
// ("2026/12/15 07:32:05 "). Safe to call from any thread.
void logLine(std::string_view message);

template <typename... Args>
void logf(fmt::format_string<Args...> format, Args&&... args) {
  logLine(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace mirkle

#pragma once

#include <string_view>

#include <fmt/format.h>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"

namespace mirkle {

// Writes one diagnostic line to standard error, prefixed with the local date and time
// ("2026/12/15 07:32:05 "). Safe to call from any thread.
void logLine(std::string_view message);

template <typename... Args>
void logf(fmt::format_string<Args...> format, Args&&... args) {
  logLine(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace mirkle

// abseil here has its own string_view; let fmt print it like std::string_view.
template <>
struct fmt::formatter<absl::string_view> : fmt::formatter<fmt::string_view> {
  template <typename Ctx>
  auto format(absl::string_view s, Ctx& ctx) const {
    return fmt::formatter<fmt::string_view>::format(fmt::string_view(s.data(), s.size()), ctx);
  }
};

// An error in a log line prints as its message, like the "%v" of the log formats.
template <>
struct fmt::formatter<absl::Status> : fmt::formatter<fmt::string_view> {
  template <typename Ctx>
  auto format(const absl::Status& st, Ctx& ctx) const {
    absl::string_view m = st.message();
    if (m.empty() && !st.ok()) m = absl::StatusCodeToString(st.code()).c_str();
    return fmt::formatter<fmt::string_view>::format(fmt::string_view(m.data(), m.size()), ctx);
  }
};

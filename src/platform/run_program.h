#pragma once

// Runs a program with an argument vector and no shell, and collects what it prints.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/statusor.h"

namespace mirkle::platform {

struct ProgramResult {
  int exitCode = 0;
  std::string out;  // all of stdout
  std::string err;  // all of stderr, cut to its last few kilobytes
};

// The first `name` in the absolute directories of `searchPath` (PATH's form) that is an
// executable regular file; none when there is none. Relative entries would depend on the working
// directory and are skipped.
std::optional<std::filesystem::path> findProgram(std::string_view name,
                                                 const std::string& searchPath);

// This process's program search path: $PATH, or the usual folders when it is unset.
std::string processSearchPath();

// Starts `executable` with `args` (argv[1..], each passed as it stands), stdin from /dev/null,
// the process environment inherited, and waits for it to end. An error when it could not be
// started or was killed by a signal; any exit code is a result.
absl::StatusOr<ProgramResult> runProgram(const std::filesystem::path& executable,
                                         const std::vector<std::string>& args);

}  // namespace mirkle::platform

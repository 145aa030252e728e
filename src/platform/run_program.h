#pragma once

// Runs a program with an argument vector and no shell, and collects what it prints.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/time/time.h"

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

// How long a program may run, and a stop request that ends it sooner.
struct RunLimits {
  absl::Duration timeLimit;
  std::stop_token stop{};
};

// Starts `executable` with `args` (argv[1..], each passed as it stands), stdin from /dev/null,
// the process environment inherited, and waits for it to end. Returns once the program itself
// has exited, with what it printed until then, even when a program it started still holds its
// output. Over the time limit or on a stop request the program is killed (SIGKILL) and reaped:
// DeadlineExceeded or Cancelled. Also an error when it could not be started or was killed by a
// signal; any exit code is a result.
absl::StatusOr<ProgramResult> runProgram(const std::filesystem::path& executable,
                                         const std::vector<std::string>& args,
                                         const RunLimits& limits);

}  // namespace mirkle::platform

#pragma once

// Running the real mirkle-logscan from tests (MIRKLE_LOGSCAN_TOOL is its path), and giving a
// copied log the modification time the tool dates its stamps by.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "absl/time/time.h"
#include "platform/atomic_file.h"

namespace mirkle::test_support {

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string shellQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs mirkle-logscan with `args` in the time zone `tz`.
inline ToolRun runLogscanTool(const std::vector<std::string>& args, const std::string& tz = "UTC") {
  static int runs = 0;
  const std::filesystem::path errFile =
      std::filesystem::temp_directory_path() /
      ("mirkle_logscan_err_" + std::to_string(::getpid()) + "_" + std::to_string(++runs));
  std::string cmd = "TZ=" + shellQuoted(tz) + " " + shellQuoted(MIRKLE_LOGSCAN_TOOL);
  for (const std::string& a : args) {
    cmd += ' ';
    cmd += shellQuoted(a);
  }
  cmd += " 2>" + shellQuoted(errFile.string());
  ToolRun run;
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (pipe == nullptr) return run;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) run.out.append(buf, n);
  const int status = ::pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = readFile(errFile).value_or("");
  std::filesystem::remove(errFile);
  return run;
}

// The fixtures are read-only; a copy gets the modification time the tool uses as its clock.
inline std::filesystem::path copyWithTime(const std::filesystem::path& from,
                                          const std::filesystem::path& to, absl::Time mtime) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(
      to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const timespec ts = absl::ToTimespec(mtime);
  const timespec times[2] = {ts, ts};
  EXPECT_EQ(::utimensat(AT_FDCWD, to.c_str(), times, 0), 0) << to;
  return to;
}

}  // namespace mirkle::test_support

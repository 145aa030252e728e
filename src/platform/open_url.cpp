#include "platform/open_url.h"

#include <filesystem>
#include <optional>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "platform/run_program.h"

namespace mirkle::platform {

absl::Status openInBrowser(const std::string& url, const std::string& searchPath) {
  // Only web pages: xdg-open would as well run a file or another scheme's handler.
  if (!absl::StartsWith(url, "https://") && !absl::StartsWith(url, "http://")) {
    return absl::InvalidArgumentError(absl::StrCat("not a web address: ", url));
  }
  std::optional<std::filesystem::path> opener = findProgram("xdg-open", searchPath);
  if (!opener) return absl::NotFoundError("xdg-open is not installed");
  absl::StatusOr<ProgramResult> ran = runProgram(*opener, {url});
  if (!ran.ok()) return ran.status();
  if (ran->exitCode != 0) {
    return absl::UnavailableError(
        absl::StrCat("xdg-open ", url, " exited with ", ran->exitCode, ": ", ran->err));
  }
  return absl::OkStatus();
}

absl::Status openInBrowser(const std::string& url) {
  return openInBrowser(url, processSearchPath());
}

}  // namespace mirkle::platform

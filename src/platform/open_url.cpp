#include "platform/open_url.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "platform/run_program.h"

namespace mirkle::platform {
namespace {

// xdg-open hands the page over and ends; one that takes longer waits on a browser that runs
// in its foreground.
constexpr absl::Duration kOpenerLimit = absl::Seconds(10);

}  // namespace

absl::Status openInBrowser(const std::string& url, const std::string& searchPath,
                           std::stop_token stop) {
  // Only web pages: xdg-open would as well run a file or another scheme's handler.
  if (!absl::StartsWith(url, "https://") && !absl::StartsWith(url, "http://")) {
    return absl::InvalidArgumentError(absl::StrCat("not a web address: ", url));
  }
  std::optional<std::filesystem::path> opener = findProgram("xdg-open", searchPath);
  if (!opener) return absl::NotFoundError("xdg-open is not installed");
  absl::StatusOr<ProgramResult> ran =
      runProgram(*opener, {url}, {.timeLimit = kOpenerLimit, .stop = std::move(stop)});
  if (!ran.ok()) return ran.status();
  if (ran->exitCode != 0) {
    return absl::UnavailableError(
        absl::StrCat("xdg-open ", url, " exited with ", ran->exitCode, ": ", ran->err));
  }
  return absl::OkStatus();
}

absl::Status openInBrowser(const std::string& url, std::stop_token stop) {
  return openInBrowser(url, processSearchPath(), std::move(stop));
}

}  // namespace mirkle::platform

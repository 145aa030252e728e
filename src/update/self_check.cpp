#include "update/self_check.h"

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/strip.h"
#include "platform/run_program.h"
#include "update/release_manifest.h"

namespace mirkle {
namespace {

constexpr char kLinePrefix[] = "mirkle-self-check ";
constexpr absl::Duration kSelfCheckLimit = absl::Seconds(30);

}  // namespace

std::string selfCheckLine(std::string_view version) {
  return absl::StrCat(kLinePrefix, absl::string_view(version.data(), version.size()), "\n");
}

absl::Status selfCheckTree(const std::filesystem::path& tree, std::string_view version) {
  absl::StatusOr<platform::ProgramResult> r = platform::runProgram(
      tree / "bin" / "mirkle", {kSelfCheckFlag}, {.timeLimit = kSelfCheckLimit});
  if (!r.ok()) return r.status();
  absl::string_view out = r->out;
  const bool said = absl::ConsumePrefix(&out, kLinePrefix) &&
                    isSameVersion(std::string(absl::StripAsciiWhitespace(out)), version);
  if (r->exitCode == 0 && said) return absl::OkStatus();
  absl::string_view err = absl::StripAsciiWhitespace(r->err);
  return absl::FailedPreconditionError(
      absl::StrCat("exit code ", r->exitCode, err.empty() ? "" : ": ", err.substr(0, 300)));
}

}  // namespace mirkle

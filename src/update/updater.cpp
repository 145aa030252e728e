#include "update/updater.h"

#include <unistd.h>

#include <system_error>
#include <vector>

#include "absl/strings/match.h"
#include "locales/apperr.h"
#include "platform/atomic_file.h"
#include "platform/run_program.h"
#include "update/archive_signature.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

constexpr absl::Duration kManifestLimit = absl::Seconds(30);
constexpr absl::Duration kArchiveLimit = absl::Minutes(15);
// Unpacking takes seconds; the limit is for a tar that hangs on a broken disk.
constexpr absl::Duration kUnpackLimit = absl::Minutes(10);
// As much as the signature check reads back.
constexpr int64_t kMaxArchiveBytes = int64_t{512} << 20;

absl::Status httpError(std::string_view key, const HttpResponse& r) {
  return locales::localizedError(key, {{"code", int64_t{r.status}}},
                                 absl::StatusCode::kUnavailable);
}

// A file system step that failed, with the system's reason.
absl::Status fsError(std::string_view key, const std::error_code& ec,
                     locales::MessageArgs args = {}) {
  args.emplace("err", ec.message());
  return locales::localizedError(key, std::move(args), absl::StatusCode::kUnavailable);
}

// The single folder a release tarball holds (mirkle-<version>-linux-amd64), or the staging
// folder itself when the archive's files are at its top.
fs::path treeIn(const fs::path& staging) {
  std::error_code ec;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  if (entries.size() == 1 && fs::is_directory(entries[0], ec)) return entries[0];
  return staging;
}

absl::Status unpack(const fs::path& archive, const fs::path& into) {
  const std::optional<fs::path> tar = platform::findProgram("tar", platform::processSearchPath());
  if (!tar) {
    return locales::localizedError("errUpdateNoTar", {}, absl::StatusCode::kFailedPrecondition);
  }
  // GNU tar keeps members inside the target: it drops leading "/" and refuses "..".
  absl::StatusOr<platform::ProgramResult> r =
      platform::runProgram(*tar, {"-xzf", archive.string(), "-C", into.string(), "--no-same-owner"},
                           {.timeLimit = kUnpackLimit});
  if (!r.ok()) return r.status();
  if (r->exitCode != 0) {
    return locales::localizedError("errUpdateUnpack", {{"err", r->err}},
                                   absl::StatusCode::kDataLoss);
  }
  return absl::OkStatus();
}

}  // namespace

installation installationOf(const fs::path& executable) {
  std::error_code ec;
  const fs::path exe = fs::weakly_canonical(executable, ec);
  installation out;
  out.root = exe.parent_path().parent_path();  // <root>/bin/mirkle
  const std::string root = out.root.string();
  const bool system =
      root == "/" || absl::StartsWith(root, "/usr") || absl::StartsWith(root, "/opt");
  out.userTree = !system && ::access(out.root.c_str(), W_OK) == 0 &&
                 ::access(out.root.parent_path().c_str(), W_OK) == 0;
  return out;
}

absl::StatusOr<updateCheck> checkForUpdate(HttpClient& http, const updaterConfig& config,
                                           std::stop_token stop) {
  if (config.server.empty() || config.publicKey.empty()) {
    return locales::localizedError("errUpdateNotConfigured", {},
                                   absl::StatusCode::kFailedPrecondition);
  }
  std::error_code ec;
  fs::create_directories(config.workDir, ec);
  const fs::path file = config.workDir / "update-manifest.json";
  // A manifest over the limit is cut off as soon as it is known to be one.
  std::stop_source cut;
  std::stop_callback follow(stop, [&] { cut.request_stop(); });
  bool tooLarge = false;
  absl::StatusOr<HttpResponse> r = http.getToFile(
      config.server + kManifestPath, file, kManifestLimit, kMaxManifestBytes,
      [&](int64_t received, int64_t total) {
        if (received > kMaxManifestBytes || total > kMaxManifestBytes) {
          tooLarge = true;
          cut.request_stop();
        }
      },
      cut.get_token());
  absl::StatusOr<std::string> body = r.ok() && !tooLarge
                                         ? readFile(file, kMaxManifestBytes + 1)
                                         : absl::StatusOr<std::string>(absl::CancelledError());
  fs::remove(file, ec);
  if (tooLarge) {
    return locales::localizedError("errUpdateManifestTooLarge", {},
                                   absl::StatusCode::kInvalidArgument);
  }
  if (!r.ok()) return r.status();
  if (r->status < 200 || r->status > 299) return httpError("errUpdateManifestHttp", *r);
  if (!body.ok()) return body.status();
  absl::StatusOr<releaseManifest> m = decodeReleaseManifest(*body);
  if (!m.ok()) return m.status();
  absl::StatusOr<bool> newer = isNewerVersion(m->version, config.runningVersion);
  if (!newer.ok()) return newer.status();
  return updateCheck{.newer = *newer, .manifest = *std::move(m)};
}

absl::Status installUpdate(HttpClient& http, const updaterConfig& config,
                           const releaseManifest& manifest, const HttpProgress& progress,
                           std::stop_token stop) {
  if (!config.userTree) {
    return locales::localizedError("errUpdateSystemInstall",
                                   {{"version", manifest.version}, {"url", manifest.url}},
                                   absl::StatusCode::kFailedPrecondition);
  }
  absl::StatusOr<bool> newer = isNewerVersion(manifest.version, config.runningVersion);
  if (!newer.ok()) return newer.status();
  if (!*newer) {
    return locales::localizedError(
        "errUpdateNotNewer", {{"version", manifest.version}, {"current", config.runningVersion}},
        absl::StatusCode::kFailedPrecondition);
  }
  std::error_code ec;
  fs::create_directories(config.workDir, ec);
  const fs::path archive = config.workDir / "update.tar.gz";
  const fs::path staging = fs::path(config.installRoot).concat(".update-new");
  const fs::path old = fs::path(config.installRoot).concat(".update-old");
  auto cleanUp = [&] {
    std::error_code ignored;
    fs::remove(archive, ignored);
    fs::remove_all(staging, ignored);
  };

  absl::StatusOr<HttpResponse> r =
      http.getToFile(manifest.url, archive, kArchiveLimit, kMaxArchiveBytes, progress, stop);
  if (!r.ok() || r->status < 200 || r->status > 299) {
    cleanUp();
    return r.ok() ? httpError("errUpdateArchiveHttp", *r) : r.status();
  }
  const auto size = static_cast<int64_t>(fs::file_size(archive, ec));
  if (ec || (manifest.size >= 0 && size != manifest.size)) {
    cleanUp();
    return locales::localizedError("errUpdateArchiveSize", {{"got", size}, {"want", manifest.size}},
                                   absl::StatusCode::kDataLoss);
  }
  if (absl::Status st = verifyArchiveSignature(archive, manifest.signature, config.publicKey);
      !st.ok()) {
    cleanUp();
    return st;
  }

  fs::remove_all(staging, ec);
  fs::remove_all(old, ec);
  fs::create_directories(staging, ec);
  if (ec) {
    cleanUp();
    return fsError("errUpdateCreateFolder", ec, {{"path", staging.string()}});
  }
  if (absl::Status st = unpack(archive, staging); !st.ok()) {
    cleanUp();
    return st;
  }
  const fs::path tree = treeIn(staging);
  if (!fs::is_regular_file(tree / "bin" / "mirkle", ec)) {
    cleanUp();
    return locales::localizedError("errUpdateNoProgram", {}, absl::StatusCode::kDataLoss);
  }
  // The swap: two renames in one folder; the first failing leaves the old tree where it was.
  fs::rename(config.installRoot, old, ec);
  if (ec) {
    cleanUp();
    return fsError("errUpdateMoveAside", ec);
  }
  fs::rename(tree, config.installRoot, ec);
  if (ec) {
    std::error_code back;
    fs::rename(old, config.installRoot, back);
    cleanUp();
    return fsError("errUpdatePutInPlace", ec);
  }
  cleanUp();
  fs::remove_all(old, ec);
  return absl::OkStatus();
}

}  // namespace mirkle

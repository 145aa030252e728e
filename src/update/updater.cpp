#include "update/updater.h"

#include <optional>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "absl/strings/match.h"
#include "locales/apperr.h"
#include "platform/atomic_file.h"
#include "update/archive_unpack.h"
#include "update/release_signature.h"
#include "update/release_tree.h"
#include "update/self_check.h"
#include "update/tree_swap.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

constexpr absl::Duration kManifestLimit = absl::Seconds(30);
constexpr absl::Duration kArchiveLimit = absl::Minutes(15);
// A release archive is a few megabytes; it is held in memory from its check to its unpacking.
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

// The one folder a release tarball holds (mirkle-<version>-linux-amd64): the tree. Files beside
// it, or no folder at all, are not a release's layout.
std::optional<fs::path> treeIn(const fs::path& staging) {
  std::error_code ec;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  if (ec || entries.size() != 1 || fs::is_symlink(entries[0], ec) ||
      !fs::is_directory(entries[0], ec)) {
    return std::nullopt;
  }
  return entries[0];
}

// Every address the updater fetches: https, unless the tests' local server is in use.
absl::Status requireHttps(const UpdaterConfig& config, const std::string& url) {
  if (absl::StartsWith(url, "https://") || (config.plainHttp && absl::StartsWith(url, "http://"))) {
    return absl::OkStatus();
  }
  return locales::localizedError("errUpdateNotHttps", {{"url", url}},
                                 absl::StatusCode::kFailedPrecondition);
}

// The highest version installed before (the running one when none is kept).
std::string floorVersion(const UpdaterConfig& config) {
  if (config.statePath.empty()) return config.runningVersion;
  absl::StatusOr<std::string> text = readFile(config.statePath, 4096);
  if (!text.ok()) return config.runningVersion;
  const nlohmann::json j = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  const auto it = j.is_object() ? j.find("installedVersion") : j.end();
  if (it == j.end() || !it->is_string()) return config.runningVersion;
  absl::StatusOr<bool> higher = isNewerVersion(it->get<std::string>(), config.runningVersion);
  return higher.ok() && *higher ? it->get<std::string>() : config.runningVersion;
}

// Whether `offered` is above the running version and every version installed before.
absl::StatusOr<bool> isOfferNewer(const UpdaterConfig& config, const std::string& offered) {
  return isNewerVersion(offered, floorVersion(config));
}

}  // namespace

fs::path installRootOf(const fs::path& executable) {
  std::error_code ec;
  return fs::weakly_canonical(executable, ec).parent_path().parent_path();  // <root>/bin/mirkle
}

absl::StatusOr<UpdateCheck> checkForUpdate(HttpClient& http, const UpdaterConfig& config,
                                           std::stop_token stop) {
  if (config.server.empty() || config.publicKey.empty()) {
    return locales::localizedError("errUpdateNotConfigured", {},
                                   absl::StatusCode::kFailedPrecondition);
  }
  if (absl::Status st = requireHttps(config, config.server); !st.ok()) return st;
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
  absl::StatusOr<ReleaseManifest> m = decodeReleaseManifest(*body, config.publicKey);
  if (!m.ok()) return m.status();
  for (const std::string* url : {&m->url, &m->page}) {
    if (absl::Status st = requireHttps(config, *url); !st.ok()) return st;
  }
  absl::StatusOr<bool> newer = isOfferNewer(config, m->version);
  if (!newer.ok()) return newer.status();
  if (!*newer) {
    // "Nothing newer" from a statement anyone could have kept and replayed: only a recent one.
    absl::Time said;
    std::string err;
    if (!absl::ParseTime(absl::RFC3339_full, m->date, &said, &err) ||
        config.now() - said > kStatementFreshness) {
      return locales::localizedError("errUpdateStatementStale",
                                     {{"date", m->date.empty() ? "?" : m->date}},
                                     absl::StatusCode::kFailedPrecondition);
    }
  }
  return UpdateCheck{
      .newer = *newer, .replaceable = isReleaseTree(config.installRoot), .manifest = *std::move(m)};
}

absl::Status installUpdate(HttpClient& http, const UpdaterConfig& config,
                           const ReleaseManifest& manifest, const HttpProgress& progress,
                           std::stop_token stop) {
  if (!isReleaseTree(config.installRoot)) {
    return locales::localizedError("errUpdateSystemInstall",
                                   {{"version", manifest.version}, {"page", manifest.page}},
                                   absl::StatusCode::kFailedPrecondition);
  }
  if (absl::Status st = requireHttps(config, manifest.url); !st.ok()) return st;
  absl::StatusOr<bool> newer = isOfferNewer(config, manifest.version);
  if (!newer.ok()) return newer.status();
  if (!*newer) {
    return locales::localizedError(
        "errUpdateNotNewer", {{"version", manifest.version}, {"current", floorVersion(config)}},
        absl::StatusCode::kFailedPrecondition);
  }
  std::error_code ec;
  fs::create_directories(config.workDir, ec);
  const fs::path archive = config.workDir / "update.tar.gz";
  const fs::path staging = fs::path(config.installRoot).concat(".update-new");
  auto cleanUp = [&] {
    std::error_code ignored;
    fs::remove(archive, ignored);
    removeOwnTree(staging).IgnoreError();
  };

  // Cut at the signed size: a longer body is not the release.
  absl::StatusOr<HttpResponse> r =
      http.getToFile(manifest.url, archive, kArchiveLimit,
                     std::min(manifest.size, kMaxArchiveBytes), progress, stop);
  if (!r.ok() || r->status < 200 || r->status > 299) {
    cleanUp();
    return r.ok() ? httpError("errUpdateArchiveHttp", *r) : r.status();
  }
  // Read once: the bytes checked are the bytes unpacked.
  absl::StatusOr<std::string> bytes = readFile(archive, static_cast<size_t>(kMaxArchiveBytes));
  fs::remove(archive, ec);
  if (!bytes.ok()) {
    cleanUp();
    return bytes.status();
  }
  if (static_cast<int64_t>(bytes->size()) != manifest.size) {
    cleanUp();
    return locales::localizedError(
        "errUpdateArchiveSize",
        {{"got", static_cast<int64_t>(bytes->size())}, {"want", manifest.size}},
        absl::StatusCode::kDataLoss);
  }
  if (sha256Hex(*bytes) != manifest.sha256) {
    cleanUp();
    return locales::localizedError("errUpdateArchiveHash", {}, absl::StatusCode::kDataLoss);
  }

  // What an earlier attempt left there would be taken for part of this release.
  if (absl::Status st = removeOwnTree(staging); !st.ok()) {
    cleanUp();
    return locales::localizedError("errUpdateCreateFolder",
                                   {{"path", staging.string()}, {"err", std::string(st.message())}},
                                   absl::StatusCode::kUnavailable);
  }
  fs::create_directories(staging, ec);
  if (ec) {
    cleanUp();
    return fsError("errUpdateCreateFolder", ec, {{"path", staging.string()}});
  }
  if (absl::Status st = unpackReleaseArchive(*bytes, staging); !st.ok()) {
    cleanUp();
    return st;
  }
  const std::optional<fs::path> top = treeIn(staging);
  if (!top) {
    cleanUp();
    return locales::localizedError("errUpdateArchiveLayout", {}, absl::StatusCode::kDataLoss);
  }
  const fs::path& tree = *top;
  if (!fs::is_regular_file(tree / "bin" / "mirkle", ec)) {
    cleanUp();
    return locales::localizedError("errUpdateNoProgram", {}, absl::StatusCode::kDataLoss);
  }
  // The tree's own word on what it is must be what was signed.
  absl::StatusOr<ReleaseMarker> marker = readReleaseMarker(tree);
  const std::string got = marker.ok() ? marker->version : "?";
  if (!marker.ok() || marker->platform != kUpdatePlatform ||
      !isSameVersion(got, manifest.version)) {
    cleanUp();
    return locales::localizedError("errUpdateTreeVersion",
                                   {{"got", got}, {"want", manifest.version}},
                                   absl::StatusCode::kDataLoss);
  }
  // A program that cannot start here would never come back to roll itself back.
  if (absl::Status st = selfCheckTree(tree, manifest.version); !st.ok()) {
    cleanUp();
    return locales::localizedError("errUpdateSelfCheck", {{"err", std::string(st.message())}},
                                   absl::StatusCode::kFailedPrecondition);
  }
  if (absl::Status st = swapInTree(config.installRoot, tree, manifest.version); !st.ok()) {
    cleanUp();
    return locales::localizedError("errUpdatePutInPlace", {{"err", std::string(st.message())}},
                                   absl::StatusCode::kUnavailable);
  }
  cleanUp();
  // No offer may go back below what is now installed. Should this not be kept, the running
  // version still guards it from the next start on.
  if (!config.statePath.empty()) {
    const nlohmann::json state = {{"installedVersion", manifest.version}};
    writeFileAtomic(config.statePath, state.dump(2) + "\n").IgnoreError();
  }
  return absl::OkStatus();
}

}  // namespace mirkle

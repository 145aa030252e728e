#pragma once

// Updates of mirkle itself: a signed release statement on the release server, and for a tree the
// release tarball made (and nothing else uses) the verified archive put in place of it. Any other
// installation (the .deb, `cmake --install` into a shared prefix, a build folder) is told of a
// newer version and where its download page is; nothing is written there.

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "absl/status/statusor.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "platform/http_client.h"
#include "update/release_manifest.h"
#include "update/tree_swap.h"

namespace mirkle {

// The path of the manifest on the release server.
inline constexpr char kManifestPath[] = "/release/update-linux-amd64.json";

struct UpdaterConfig {
  std::string server;          // the release server, e.g. "https://releases.example.org"
  std::string publicKey;       // standard base64 of the 32-byte Ed25519 key; empty: no updates
  std::string runningVersion;  // this build's version
  // The tree of the running program (the prefix holding bin/mirkle); replaced only when it is
  // a release tree (see isReleaseTree).
  std::filesystem::path installRoot;
  std::filesystem::path workDir;  // where downloads are kept while they are checked
  // Where the highest version ever installed is kept, so that no later offer can go back below
  // it; empty: nowhere.
  std::filesystem::path statePath;
  // Addresses may be http://: for the tests' local server only, never set by the program.
  bool plainHttp = false;
  // The clock a statement's date is judged by.
  std::function<absl::Time()> now = [] { return absl::Now(); };
};

// The tree of the running program: the prefix of its bin folder.
std::filesystem::path installRootOf(const std::filesystem::path& executable);

struct UpdateCheck {
  // The statement offers a version above the running one and above every one installed before.
  bool newer = false;
  // The running tree is one the updater may replace; otherwise the dialog points to the page.
  bool replaceable = false;
  ReleaseManifest manifest;
};

// A statement says "no update" only while it is this fresh: the release server signs a new one
// more often than that, so an old one replayed cannot hold updates back for longer.
inline constexpr absl::Duration kStatementFreshness = absl::Hours(24 * 14);

// Reads the manifest (at most 1 MiB), verifies its signature and compares its version. A
// statement that offers nothing newer must carry a date (RFC 3339) less than
// kStatementFreshness old, else it is not trusted to say so (errUpdateStatementStale). Errors: no
// update key in this build, an address that is not https://, the server unreachable or
// answering other than 2xx, a manifest that is too large, not JSON, unsigned, badly signed, for
// another platform or incomplete, a version that is not one.
absl::StatusOr<UpdateCheck> checkForUpdate(HttpClient& http, const UpdaterConfig& config,
                                           std::stop_token stop = {});

// Downloads the statement's archive (with progress, cut at its signed size), checks its SHA-256,
// unpacks those very bytes beside the installed tree, checks that the tree is the signed
// version and that its program starts here (selfCheckTree), and swaps the two (swapInTree); the old
// tree stays until the new program has started (confirmTreeSwap). Nothing of the installed tree
// changes before all of that holds, and a failure at any step leaves it whole. Refused for a
// tree that is not a release tree and for a version not above the running one or one installed
// before.
absl::Status installUpdate(HttpClient& http, const UpdaterConfig& config,
                           const ReleaseManifest& manifest, const HttpProgress& progress,
                           std::stop_token stop = {});

}  // namespace mirkle

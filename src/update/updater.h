#pragma once

// Updates of mirkle itself: a signed release manifest on the release server, and for an
// installation the user owns (the release tarball unpacked in their home) the verified archive
// put in place of the installed tree. A system installation (the .deb, anything under /usr) is
// told of a newer version and where to get it; nothing is written there.

#include <filesystem>
#include <stop_token>
#include <string>

#include "absl/status/statusor.h"
#include "platform/http_client.h"
#include "update/release_manifest.h"

namespace mirkle {

// The path of the manifest on the release server.
inline constexpr char kManifestPath[] = "/release/update-linux-amd64.json";

struct updaterConfig {
  std::string server;          // the release server, e.g. "https://releases.example.org"
  std::string publicKey;       // standard base64 of the 32-byte Ed25519 key; empty: no updates
  std::string runningVersion;  // this build's version
  // The installed tree (the prefix holding bin/mirkle) and whether the updater may replace it.
  std::filesystem::path installRoot;
  bool userTree = false;
  std::filesystem::path workDir;  // where downloads are kept while they are checked
};

// The installed tree of the running program (the prefix of its bin folder), and whether it is
// one the user owns: outside /usr and /opt, and writable with its parent.
struct installation {
  std::filesystem::path root;
  bool userTree = false;
};
installation installationOf(const std::filesystem::path& executable);

struct updateCheck {
  bool newer = false;  // the manifest offers a version greater than the running one
  releaseManifest manifest;
};

// Reads the manifest (at most 1 MiB) and compares its version with the running one. Errors: no
// update key in this build, the server unreachable or answering other than 2xx, a manifest that
// is too large, not JSON or incomplete, a version that is not one.
absl::StatusOr<updateCheck> checkForUpdate(HttpClient& http, const updaterConfig& config,
                                           std::stop_token stop = {});

// Downloads the manifest's archive (with progress), verifies its size and signature, unpacks it
// beside the installed tree and swaps the two; the old tree is removed after. Nothing of the
// installed tree changes before the archive is verified, and a failure at any step leaves it
// whole. Refused for a system installation and for a version not newer than the running one.
absl::Status installUpdate(HttpClient& http, const updaterConfig& config,
                           const releaseManifest& manifest, const HttpProgress& progress,
                           std::stop_token stop = {});

}  // namespace mirkle

#pragma once

// Where a check for a new version of mirkle stands, for the update dialog.

#include <cstdint>

#include "absl/status/status.h"
#include "update/updater.h"

namespace mirkle {

enum class UpdatePhase {
  Idle,        // nothing asked yet
  Checking,    // reading the manifest
  UpToDate,    // the running version is the newest
  Available,   // a newer version is offered
  Installing,  // downloading, verifying and unpacking it
  Installed,   // in place: a restart runs it
  Failed,      // the check or the installation failed (`failure` says why)
  Elsewhere,   // this build has no release server: it is updated by whatever installed it
};

struct AppUpdate {
  UpdaterConfig config;  // set at start; no key: updates are off in this build
  UpdatePhase phase = UpdatePhase::Idle;
  ReleaseManifest offered;
  bool replaceable = false;  // the running tree is one the updater may replace
  absl::Status failure;      // shown in the interface language of the moment
  int64_t received = 0, total = -1;
  bool dialogOpen = false;
  bool restart = false;  // quit, then start the installed version
};

}  // namespace mirkle

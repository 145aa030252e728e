#pragma once

// The data page's state, owned by `App`: the card package's and the art cache's statuses as
// last taken, the card data check started there, the Match Data panel's last message and the
// import from the game's old logs.

#include <string>

#include "absl/time/time.h"
#include "data/data_status.h"
#include "images/image_status.h"

namespace mirkle {

// A status taken in the background and shown until the next one arrives.
template <typename Status>
struct StatusPoll {
  Status status{};
  absl::Time at = absl::InfinitePast();  // when it was taken; InfinitePast: never
  bool due = false;                      // the next poll takes a new one whatever its age
  bool taking = false;                   // one is on its way from a background task
};

// The import from the game's old logs: running, and launch folders read of all found.
struct LogImportRun {
  bool running = false;
  int done = 0;
  int total = 0;
};

struct DataPageState {
  StatusPoll<DataStatus> package;
  StatusPoll<ImageStatus> art;
  bool checkingCardData = false;  // a check of the card list started here is running
  // The Match Data panel's last message and whether it reports a failure.
  std::string recordsStatus;
  bool recordsStatusErr = false;
  LogImportRun logImport;
};

}  // namespace mirkle

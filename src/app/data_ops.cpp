#include "app/data_ops.h"

#include "absl/time/clock.h"
#include "data/data_service.h"

namespace mirkle {

namespace {
constexpr absl::Duration kDataStatusMaxAge = absl::Seconds(5);
}  // namespace

void ensureLocalePackage(app& a) {
  if (!a.data || !a.runTask) return;
  // `a` lives as long as the program, which outlives its tasks.
  a.runTask([&a, data = a.data, post = a.post](const std::stop_token&) {
    DataStatus status = data->GetStatus();
    if (status.State != kStateEmpty && status.State != kStateInvalid) return;
    data->Download();
    // The pages show the download at once rather than when their snapshot ages.
    if (post) post([&a] { refreshDataStatus(a); });
  });
}

DataStatus dataStatus(app& a) {
  if (a.pollData || absl::Now() - a.dataStatusAt > kDataStatusMaxAge) refreshDataStatus(a);
  return a.dataStatusSnap;
}

void refreshDataStatus(app& a) {
  a.pollData = false;
  a.dataStatusAt = absl::Now();
  a.dataStatusSnap = a.data ? a.data->GetStatus() : DataStatus{};
}

void startDownload(app& a) {
  if (a.data) a.data->Download();
  refreshDataStatus(a);
}

}  // namespace mirkle

#include "app/data_ops.h"

#include <utility>

#include "absl/time/clock.h"
#include "data/data_service.h"
#include "images/image_cache.h"
#include "platform/log.h"

namespace mirkle {

namespace {

constexpr absl::Duration kStatusMaxAge = absl::Seconds(5);

template <typename Status>
bool due(const StatusPoll<Status>& poll) {
  return poll.due || absl::Now() - poll.at > kStatusMaxAge;
}

template <typename Status>
void store(StatusPoll<Status>& poll, Status status) {
  poll.status = std::move(status);
  poll.at = absl::Now();
}

// Takes a status with `take` on a background task and stores it on the UI thread; one at a
// time, and a request while one is on its way is kept for when it has arrived. Where the host
// runs no tasks (some tests) it is taken at once.
template <typename Status, typename Take>
void takeInBackground(App& a, StatusPoll<Status> DataPageState::*member, Take take) {
  StatusPoll<Status>& poll = a.dataPage.*member;
  if (poll.taking) {
    poll.due = true;
    return;
  }
  poll.due = false;
  poll.taking = true;
  // `a` lives as long as the program, which outlives its tasks.
  const bool started = a.host->runTask([&a, member, take](const std::stop_token& stop) {
    Status status = take();
    if (stop.stop_requested()) return;
    a.host->post([&a, member, status = std::move(status)]() mutable {
      StatusPoll<Status>& arrived = a.dataPage.*member;
      store(arrived, std::move(status));
      arrived.taking = false;
    });
  });
  if (!started) {
    poll.taking = false;
    store(poll, take());
  }
}

}  // namespace

void ensureLocalePackage(App& a) {
  if (!a.data) return;
  // `a` lives as long as the program, which outlives its tasks.
  a.host->runTask([&a, data = a.data](const std::stop_token&) {
    const DataStatus status = data->getStatus();
    if (status.State != kStateEmpty && status.State != kStateInvalid) return;
    // The pages show the download at once rather than when their snapshot ages.
    a.host->post([&a, started = data->download()] { store(a.dataPage.package, started); });
  });
}

const DataStatus& dataStatus(const App& a) { return a.dataPage.package.status; }

void storeDataStatus(App& a, DataStatus status) {
  store(a.dataPage.package, std::move(status));
  a.dataPage.package.due = false;
}

void pollDataStatus(App& a) {
  if (due(a.dataPage.package)) refreshDataStatus(a);
}

void refreshDataStatus(App& a) {
  takeInBackground(a, &DataPageState::package,
                   [data = a.data] { return data ? data->getStatus() : DataStatus{}; });
}

void startDownload(App& a) {
  if (!a.data) return;
  // The service reads the package as it starts, so off the UI thread; the status it started
  // with is shown as soon as it is back.
  const bool started = a.host->runTask([&a, data = a.data](const std::stop_token&) {
    DataStatus status = data->download();
    a.host->post([&a, status = std::move(status)]() mutable {
      store(a.dataPage.package, std::move(status));
    });
  });
  if (!started) store(a.dataPage.package, a.data->download());
}

void cancelDownload(App& a) {
  if (!a.data) return;
  a.data->cancelDownload();
  refreshDataStatus(a);
}

void startCardDataCheck(App& a) {
  if (a.dataPage.checkingCardData || !a.data) return;
  a.dataPage.checkingCardData = true;
  const bool started = a.host->runTask([&a, data = a.data](const std::stop_token& stop) {
    absl::StatusOr<DataStatus> checked = data->checkUpdate(stop);
    if (stop.stop_requested()) return;
    if (!checked.ok()) logf("card data update check failed: {}", checked.status());
    a.host->post([&a] {
      a.dataPage.checkingCardData = false;
      refreshDataStatus(a);
    });
  });
  if (!started) a.dataPage.checkingCardData = false;
}

const ImageStatus& imageStatus(const App& a) { return a.dataPage.art.status; }

void pollImageStatus(App& a) {
  if (due(a.dataPage.art)) refreshImageStatus(a);
}

void refreshImageStatus(App& a) {
  takeInBackground(a, &DataPageState::art, [images = a.images] {
    return images ? images->getImageStatus() : ImageStatus{};
  });
}

void startPrefetch(App& a) {
  if (!a.images) return;
  absl::StatusOr<ImageStatus> started = a.images->prefetchPool();
  if (!started.ok()) {
    logf("art prefetch did not start: {}", started.status());
    refreshImageStatus(a);
    return;
  }
  store(a.dataPage.art, *started);
}

void cancelPrefetch(App& a) {
  if (a.images) a.images->cancelPrefetch();
  refreshImageStatus(a);
}

}  // namespace mirkle

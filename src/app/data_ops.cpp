#include "app/data_ops.h"

#include "absl/time/clock.h"
#include "data/data_service.h"
#include "images/image_cache.h"
#include "platform/log.h"

namespace mirkle {

namespace {

constexpr absl::Duration kStatusMaxAge = absl::Seconds(5);

bool due(bool poll, absl::Time at) { return poll || absl::Now() - at > kStatusMaxAge; }

// Takes a snapshot with `take` on a background task and stores it on the UI thread; one at a
// time. Without background tasks (some tests) it is taken at once.
template <typename Status, typename Take>
void takeInBackground(app& a, bool app::*taking, Status app::*snap, absl::Time app::*at,
                      Take take) {
  if (a.*taking) return;
  if (!a.runTask || !a.post) {
    a.*snap = take();
    a.*at = absl::Now();
    return;
  }
  a.*taking = true;
  // `a` lives as long as the program, which outlives its tasks.
  a.runTask([&a, taking, snap, at, take, post = a.post](const std::stop_token& stop) {
    Status status = take();
    if (stop.stop_requested()) return;
    post([&a, taking, snap, at, status = std::move(status)] {
      a.*snap = status;
      a.*at = absl::Now();
      a.*taking = false;
    });
  });
}

// A request while a snapshot is on its way is kept for when it has arrived.
void takeDataStatusInBackground(app& a) {
  if (a.takingDataStatus) return;
  a.pollData = false;
  takeInBackground(a, &app::takingDataStatus, &app::dataStatusSnap, &app::dataStatusAt,
                   [data = a.data] { return data ? data->GetStatus() : DataStatus{}; });
}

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
  // The first read is taken at once, so that no page shows a state the package is not in.
  if (a.dataStatusAt == absl::InfinitePast()) {
    refreshDataStatus(a);
  } else if (due(a.pollData, a.dataStatusAt)) {
    takeDataStatusInBackground(a);
  }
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

void startCheckUpdate(app& a) {
  if (a.checking || !a.data || !a.runTask) return;
  a.checking = true;
  a.runTask([&a, data = a.data, post = a.post](const std::stop_token& stop) {
    absl::StatusOr<DataStatus> checked = data->CheckUpdate(stop);
    if (stop.stop_requested()) return;
    if (!checked.ok()) logf("数据更新检查失败: {}", checked.status());
    post([&a] {
      a.checking = false;
      refreshDataStatus(a);
    });
  });
}

ImageStatus imageStatus(app& a) {
  if (due(a.pollImages, a.imageStatusAt)) refreshImageStatus(a);
  return a.imageStatusSnap;
}

void refreshImageStatus(app& a) {
  // A request while a snapshot is on its way is kept for when it has arrived.
  if (a.takingImageStatus) {
    a.pollImages = true;
    return;
  }
  a.pollImages = false;
  takeInBackground(
      a, &app::takingImageStatus, &app::imageStatusSnap, &app::imageStatusAt,
      [images = a.images] { return images ? images->GetImageStatus() : ImageStatus{}; });
}

void startPrefetch(app& a) {
  if (!a.images) return;
  absl::StatusOr<ImageStatus> started = a.images->PrefetchPool();
  if (!started.ok()) {
    logf("图片预下载启动失败: {}", started.status());
    refreshImageStatus(a);
    return;
  }
  a.imageStatusSnap = *started;
  a.imageStatusAt = absl::Now();
}

void cancelPrefetch(app& a) {
  if (a.images) a.images->CancelPrefetch();
  refreshImageStatus(a);
}

}  // namespace mirkle

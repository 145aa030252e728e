#include "app/update_ops.h"

#include <utility>

#include "app/background_tasks.h"
#include "platform/log.h"

namespace mirkle {
namespace {

constexpr absl::Duration kCheckEvery = absl::Hours(24);

bool busy(const appUpdate& u) {
  return u.phase == updatePhase::Checking || u.phase == updatePhase::Installing;
}

}  // namespace

void startUpdateCheck(app& a, bool userAsked) {
  appUpdate& u = a.update;
  if (userAsked) u.dialogOpen = true;
  // Once a new version is in place, the only news is the restart it waits for.
  if (busy(u) || u.phase == updatePhase::Installed) return;
  if (a.http == nullptr || !a.runTask || !a.post) return;
  u.phase = updatePhase::Checking;
  a.runTask([&a, userAsked, http = a.http, config = u.config](std::stop_token stop) {
    absl::StatusOr<updateCheck> r = checkForUpdate(*http, config, stop);
    if (stop.stop_requested()) return;
    if (!r.ok()) logf("版本检查失败: {}", r.status());
    a.post([&a, userAsked, r = std::move(r)]() mutable {
      appUpdate& now = a.update;
      if (!r.ok()) {
        now.phase = updatePhase::Failed;
        now.failure = r.status();
        return;
      }
      now.offered = r->manifest;
      now.replaceable = r->replaceable;
      now.phase = r->newer ? updatePhase::Available : updatePhase::UpToDate;
      // An automatic check speaks only of news.
      if (r->newer && !userAsked) now.dialogOpen = true;
    });
  });
}

void startUpdateInstall(app& a) {
  appUpdate& u = a.update;
  if (u.phase != updatePhase::Available || a.http == nullptr || !a.runTask || !a.post) return;
  u.phase = updatePhase::Installing;
  u.received = 0;
  u.total = -1;
  a.runTask([&a, http = a.http, config = u.config, offered = u.offered](std::stop_token stop) {
    const absl::Status st = installUpdate(
        *http, config, offered,
        // The bar moves in hundredths (or every 256 KiB of an archive of unknown size): one
        // post, and so one frame, per step rather than per block received.
        [&a, shown = int64_t{-1}](int64_t received, int64_t total) mutable {
          const int64_t step = total > 0 ? received * 100 / total : received >> 18;
          if (step == shown) return;
          shown = step;
          a.post([&a, received, total] {
            a.update.received = received;
            a.update.total = total;
          });
        },
        stop);
    if (stop.stop_requested()) return;
    if (!st.ok()) logf("更新安装失败: {}", st);
    a.post([&a, st] {
      a.update.phase = st.ok() ? updatePhase::Installed : updatePhase::Failed;
      a.update.failure = st;
    });
  });
}

void useAutoUpdate(app& a) {
  if (a.update.config.publicKey.empty() || !a.runTask || !a.post) return;
  a.runTask([&a](std::stop_token stop) {
    do {
      a.post([&a] { startUpdateCheck(a, false); });
    } while (BackgroundTasks::sleepFor(stop, kCheckEvery));
  });
}

void restartIntoUpdate(app& a) {
  a.update.restart = true;
  if (a.quit) a.quit();
}

}  // namespace mirkle

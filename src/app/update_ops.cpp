#include "app/update_ops.h"

#include <utility>

#include "app/background_tasks.h"
#include "platform/log.h"

namespace mirkle {
namespace {

constexpr absl::Duration kCheckEvery = absl::Hours(24);

bool busy(const AppUpdate& u) {
  return u.phase == UpdatePhase::Checking || u.phase == UpdatePhase::Installing;
}

}  // namespace

void startAppUpdateCheck(App& a, bool userAsked) {
  AppUpdate& u = a.update;
  if (userAsked) u.dialogOpen = true;
  // Once a new version is in place, the only news is the restart it waits for.
  if (busy(u) || u.phase == UpdatePhase::Installed) return;
  // Nothing to check against: not a failure, only not this program's job.
  if (u.config.server.empty() || u.config.publicKey.empty()) {
    u.phase = UpdatePhase::Elsewhere;
    return;
  }
  if (a.http == nullptr) return;
  const UpdatePhase before = u.phase;
  u.phase = UpdatePhase::Checking;
  const bool started =
      a.host->runTask([&a, userAsked, http = a.http, config = u.config](std::stop_token stop) {
        absl::StatusOr<UpdateCheck> r = checkForUpdate(*http, config, stop);
        if (stop.stop_requested()) return;
        if (!r.ok()) logf("update check failed: {}", r.status());
        a.host->post([&a, userAsked, r = std::move(r)]() mutable {
          AppUpdate& now = a.update;
          if (!r.ok()) {
            now.phase = UpdatePhase::Failed;
            now.failure = r.status();
            return;
          }
          now.offered = r->manifest;
          now.replaceable = r->replaceable;
          now.phase = r->newer ? UpdatePhase::Available : UpdatePhase::UpToDate;
          // An automatic check speaks only of news.
          if (r->newer && !userAsked) now.dialogOpen = true;
        });
      });
  if (!started) u.phase = before;
}

void startUpdateInstall(App& a) {
  AppUpdate& u = a.update;
  if (u.phase != UpdatePhase::Available || a.http == nullptr) return;
  u.phase = UpdatePhase::Installing;
  u.received = 0;
  u.total = -1;
  const bool started = a.host->runTask(
      [&a, http = a.http, config = u.config, offered = u.offered](std::stop_token stop) {
        const absl::Status st = installUpdate(
            *http, config, offered,
            // The bar moves in hundredths (or every 256 KiB of an archive of unknown size): one
            // post, and so one frame, per step rather than per block received.
            [&a, shown = int64_t{-1}](int64_t received, int64_t total) mutable {
              const int64_t step = total > 0 ? received * 100 / total : received >> 18;
              if (step == shown) return;
              shown = step;
              a.host->post([&a, received, total] {
                a.update.received = received;
                a.update.total = total;
              });
            },
            stop);
        if (stop.stop_requested()) return;
        if (!st.ok()) logf("update install failed: {}", st);
        a.host->post([&a, st] {
          a.update.phase = st.ok() ? UpdatePhase::Installed : UpdatePhase::Failed;
          a.update.failure = st;
        });
      });
  if (!started) u.phase = UpdatePhase::Available;
}

void useAutoUpdate(App& a) {
  if (a.update.config.publicKey.empty()) return;
  a.host->runTask([&a](std::stop_token stop) {
    do {
      a.host->post([&a] { startAppUpdateCheck(a, false); });
    } while (BackgroundTasks::sleepFor(stop, kCheckEvery));
  });
}

void restartIntoUpdate(App& a) {
  a.update.restart = true;
  a.host->quit();
}

}  // namespace mirkle

#include "app/log_ops.h"

#include <filesystem>
#include <utility>

#include "app/match_ops.h"
#include "app/settings_ops.h"
#include "gamelog/scan_service.h"
#include "locales/apperr.h"
#include "locales/catalog_gen.h"
#include "matches/log_backfill.h"

namespace mirkle {

void grantLogConsent(app& a) {
  a.settings.LogScanConsent = true;
  save(a);
  if (a.logScan != nullptr) a.logScan->SetEnabled(true);
  importFromGameLogs(a);
}

void rejectLogConsent(app& a) {
  a.settings.LogScanConsent = false;
  save(a);
  if (a.logScan != nullptr) a.logScan->SetEnabled(false);
}

namespace {

void reportLogImport(app& a, const backfillReport& report) {
  a.logImport = {};
  absl::StatusOr<size_t> added = mergeIntoArchive(a, report.matches);
  if (!added.ok()) {
    a.recordsStatus = msg::RecordsSaveFailed(locales::errText(added.status()));
    a.recordsStatusErr = true;
    return;
  }
  const auto found = static_cast<int64_t>(report.matches.size());
  a.recordsStatus =
      report.skipped > 0
          ? msg::RecordsFromLogsSkipped(found, report.folders, int64_t(*added), report.skipped)
          : msg::RecordsFromLogs(found, report.folders, int64_t(*added));
  a.recordsStatusErr = false;
}

}  // namespace

void importFromGameLogs(app& a) {
  if (a.logScan == nullptr || !a.runTask || a.logImport.running) return;
  a.logImport = {.running = true};
  a.runTask([self = &a, scan = a.logScan, post = a.post](std::stop_token stop) {
    const std::filesystem::path logs = scan->LogsFolder();
    if (logs.empty()) {
      post([self] {
        self->logImport = {};
        self->recordsStatus = msg::LastFailed(msg::LogsFolderNotFound());
        self->recordsStatusErr = true;
      });
      return;
    }
    backfillReport report = backfillGameLogs(
        logs, scan->Zone(),
        [&post, self](int done, int total) {
          post([self, done, total] {
            self->logImport.done = done;
            self->logImport.total = total;
          });
        },
        stop);
    // Quitting: what was read is read again next time, the archive is not half-merged.
    if (stop.stop_requested()) return;
    post([self, report = std::move(report)] { reportLogImport(*self, report); });
  });
}

}  // namespace mirkle

/*
 * Carries out the user's choices about reading the game's logs and brings the games of old logs
 * into the match list. A choice goes into the settings, then to disk, then to the scan service;
 * granting consent, or changing the folder with consent given, also starts an import. Slow work
 * runs on a dialog thread or in a background task, and both change the app state only through
 * closures given to post.
 */
#include "app/log_ops.h"

#include <filesystem>
#include <optional>
#include <thread>
#include <utility>

#include "app/match_ops.h"
#include "app/settings_ops.h"
#include "gamelog/scan_service.h"
#include "locales/apperr.h"
#include "locales/catalog_gen.h"
#include "matches/log_backfill.h"
#include "platform/file_dialogs.h"
#include "platform/log.h"

namespace mirkle {

void grantLogConsent(app& a) {
  a.settings.LogScanConsent = true;
  save(a);
  if (a.logScan != nullptr) a.logScan->SetEnabled(true);
  importFromGameLogs(a, missingLogs::quiet);
}

void rejectLogConsent(app& a) {
  a.settings.LogScanConsent = false;
  save(a);
  if (a.logScan != nullptr) a.logScan->SetEnabled(false);
}

void pickLogScanDir(app& a) {
  if (!a.dialogs || !a.post) return;
  // The thread takes its own copies of dialogs and post, so it reads no app field while the UI
  // thread may be changing it; self is followed only inside the posted closure.
  std::thread([self = &a, dialogs = a.dialogs, post = a.post, parent = a.dialogParent] {
    absl::StatusOr<std::optional<std::filesystem::path>> chosen = dialogs->pickFolder({
        .title = msg::PickLogTitle(),
        .message = msg::PickLogMessage(),
        .acceptLabel = msg::PickLogButton(),
        .parentWindow = parent,
    });
    if (!chosen.ok()) {
      logf("选择游戏目录失败: {}", chosen.status());
      return;
    }
    if (!chosen->has_value() || (*chosen)->empty()) return;
    post([self, dir = (*chosen)->string()] { setLogScanDir(*self, dir); });
  }).detach();
}

void setLogScanDir(app& a, const std::string& dir) {
  a.settings.LogScanDir = dir;
  save(a);
  // The service gets the folder first because the import asks it for LogsFolder. Consent that was
  // never answered counts as refused.
  if (a.logScan != nullptr) a.logScan->SetCustomDir(dir);
  if (a.settings.LogScanConsent.value_or(false)) importFromGameLogs(a, missingLogs::quiet);
}

namespace {

void reportLogImport(app& a, const backfillReport& report) {
  // Resetting the progress first clears the running mark on the failed path too, so another import
  // can start.
  a.logImport = {};
  absl::StatusOr<size_t> added = mergeIntoArchive(a, report.matches);
  if (!added.ok()) {
    a.recordsStatus = msg::RecordsSaveFailed(locales::errText(added.status()));
    a.recordsStatusErr = true;
    return;
  }
  const auto found = static_cast<int64_t>(report.matches.size());
  // Found counts the matches read, added only those new to the list: 30 read with 12 new gives 30
  // and 12.
  a.recordsStatus =
      report.skipped > 0
          ? msg::RecordsFromLogsSkipped(found, report.folders, int64_t(*added), report.skipped)
          : msg::RecordsFromLogs(found, report.folders, int64_t(*added));
  a.recordsStatusErr = false;
}

}  // namespace

void importFromGameLogs(app& a, missingLogs missing) {
  if (a.logScan == nullptr || !a.runTask || a.logImport.running) return;
  // Set before the task starts, so a second call made while it waits to run returns at the guard
  // above.
  a.logImport = {.running = true};
  a.runTask([self = &a, scan = a.logScan, post = a.post, missing](std::stop_token stop) {
    const std::filesystem::path logs = scan->LogsFolder();
    if (logs.empty()) {
      post([self, missing] {
        self->logImport = {};
        if (missing == missingLogs::quiet) return;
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

#include "app/log_ops.h"

#include <filesystem>
#include <optional>
#include <thread>
#include <utility>

#include "app/file_chooser_ops.h"
#include "app/match_ops.h"
#include "app/settings_ops.h"
#include "gamelog/scan_service.h"
#include "locales/apperr.h"
#include "locales/catalog_gen.h"
#include "matches/log_backfill.h"
#include "platform/file_dialogs.h"
#include "platform/log.h"

namespace mirkle {

void grantLogConsent(App& a) {
  a.settings.LogScanConsent = true;
  save(a);
  if (a.logScan != nullptr) a.logScan->setEnabled(true);
  importFromGameLogs(a, MissingLogs::quiet);
}

void rejectLogConsent(App& a) {
  a.settings.LogScanConsent = false;
  save(a);
  if (a.logScan != nullptr) a.logScan->setEnabled(false);
}

namespace {

FileChooserRequest gameFolderRequest() {
  return {.mode = platform::ChooserMode::PickFolder,
          .title = msg::PickLogTitle(),
          .message = msg::PickLogMessage(),
          .acceptLabel = msg::PickLogButton()};
}

// On the UI thread: the desktop's chooser did not answer; mirkle's own asks instead.
void pickInWindow(App& a, const absl::Status& failure, FolderPickFrom from) {
  chooseInWindowAfter(
      a, failure, gameFolderRequest(),
      [self = &a](const std::filesystem::path& dir) { setLogScanDir(*self, dir.string()); },
      [self = &a, from](const absl::Status& st) {
        const std::string line = msg::ChooserSystemFailed(locales::errText(st));
        if (from == FolderPickFrom::StatsPage) {
          self->statsPage.folderProblem = line;
        } else {
          self->dataPage.recordsStatus = line;
          self->dataPage.recordsStatusErr = true;
        }
      });
}

}  // namespace

void pickLogScanDir(App& a, FolderPickFrom from) {
  if (!a.dialogs) return;
  a.statsPage.folderProblem.clear();
  const FileChooserRequest request = gameFolderRequest();
  std::thread([self = &a, dialogs = a.dialogs, post = a.host->poster(), parent = a.dialogParent,
               request, from] {
    absl::StatusOr<std::optional<std::filesystem::path>> chosen = dialogs->pickFolder({
        .title = request.title,
        .message = request.message,
        .acceptLabel = request.acceptLabel,
        .parentWindow = parent,
    });
    if (!chosen.ok()) {
      if (!platform::isNoFileChooser(chosen.status())) {
        logf("choosing the game folder: {}", chosen.status());
      }
      post([self, st = chosen.status(), from] { pickInWindow(*self, st, from); });
      return;
    }
    if (!chosen->has_value() || (*chosen)->empty()) return;
    post([self, dir = (*chosen)->string()] { setLogScanDir(*self, dir); });
  }).detach();
}

void setLogScanDir(App& a, const std::string& dir) {
  a.settings.LogScanDir = dir;
  save(a);
  if (a.logScan != nullptr) a.logScan->setCustomDir(dir);
  if (a.settings.LogScanConsent.value_or(false)) importFromGameLogs(a, MissingLogs::quiet);
}

namespace {

void reportLogImport(App& a, const BackfillReport& report) {
  DataPageState& page = a.dataPage;
  page.logImport = {};
  absl::StatusOr<size_t> added = mergeIntoArchive(a, report.matches);
  if (!added.ok()) {
    page.recordsStatus = msg::RecordsSaveFailed(locales::errText(added.status()));
    page.recordsStatusErr = true;
    return;
  }
  const auto found = static_cast<int64_t>(report.matches.size());
  page.recordsStatus =
      report.skipped > 0
          ? msg::RecordsFromLogsSkipped(found, report.folders, int64_t(*added), report.skipped)
          : msg::RecordsFromLogs(found, report.folders, int64_t(*added));
  page.recordsStatusErr = false;
}

}  // namespace

void importFromGameLogs(App& a, MissingLogs missing) {
  if (a.logScan == nullptr || a.dataPage.logImport.running) return;
  a.dataPage.logImport = {.running = true};
  const bool started =
      a.host->runTask([self = &a, scan = a.logScan, missing](std::stop_token stop) {
        Host& host = *self->host;
        const auto post = [&host](std::function<void()> fn) { host.post(std::move(fn)); };
        const std::filesystem::path logs = scan->logsFolder();
        if (logs.empty()) {
          post([self, missing] {
            DataPageState& page = self->dataPage;
            page.logImport = {};
            if (missing == MissingLogs::quiet) return;
            page.recordsStatus = msg::LastFailed(msg::LogsFolderNotFound());
            page.recordsStatusErr = true;
          });
          return;
        }
        BackfillReport report = backfillGameLogs(
            logs, scan->zone(),
            [&post, self](int done, int total) {
              post([self, done, total] {
                self->dataPage.logImport.done = done;
                self->dataPage.logImport.total = total;
              });
            },
            stop);
        // Quitting: what was read is read again next time, the archive is not half-merged.
        if (stop.stop_requested()) return;
        post([self, report = std::move(report)] { reportLogImport(*self, report); });
      });
  if (!started) a.dataPage.logImport = {};
}

}  // namespace mirkle

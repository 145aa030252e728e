#include "app/match_ops.h"

#include <thread>

#include "absl/time/clock.h"
#include "app/file_chooser_ops.h"
#include "app/stats_ops.h"
#include "data/data_service.h"
#include "gamelog/scan_service.h"
#include "locales/apperr.h"
#include "locales/catalog_gen.h"
#include "matches/archive.h"
#include "matches/merge.h"
#include "matches/records.h"
#include "platform/atomic_file.h"
#include "platform/file_dialogs.h"
#include "platform/log.h"
#include "stats/stats.h"

namespace mirkle {

namespace {

// Every save of the archive: never over a file that could not be read.
absl::Status saveArchive(App& a) {
  if (!a.archiveReadError.empty()) {
    return absl::FailedPreconditionError(
        "the match archive on disk could not be read; it is not saved over");
  }
  absl::Status saved = saveImportedMatches(a.importedPath, a.importedMatches);
  a.archiveBehind = !saved.ok();
  return saved;
}

// Whether the file holds every match of the list.
bool archiveOnDisk(const App& a) {
  return !a.importedPath.empty() && a.archiveReadError.empty() && !a.archiveBehind;
}

// The next card-list download keeps what the boards of these matches need to be drawn.
void shareRecordedBoards(const App& a) {
  if (a.data != nullptr) a.data->setRecordedBoardIDs(recordedBoardIDs(a.importedMatches));
}

}  // namespace

void openArchive(App& a) {
  ArchiveLoad loaded = loadImportedMatches(a.importedPath);
  a.importedMatches = std::move(loaded.matches);
  shareRecordedBoards(a);
  absl::Status unreadable = loaded.unreadable;
  if (loaded.unparsable) {
    // Kept, never deleted: the user may want it back.
    absl::StatusOr<std::filesystem::path> aside =
        keepAside(a.importedPath, absl::Now(), absl::LocalTimeZone());
    if (aside.ok()) {
      logf("the unreadable match archive was kept aside as {}", aside->string());
      a.dataPage.recordsStatus = msg::ArchiveKeptAside(aside->filename().string());
      a.dataPage.recordsStatusErr = true;
      return;
    }
    unreadable = aside.status();
  }
  if (!unreadable.ok()) {
    a.archiveReadError = locales::errText(unreadable);
    a.dataPage.recordsStatus = msg::ArchiveUnreadable(a.archiveReadError);
    a.dataPage.recordsStatusErr = true;
  }
}

void applyScannedMatch(App& a, const Match& match) {
  if (mergeScannedMatch(a.importedMatches, match)) {
    shareRecordedBoards(a);
    if (absl::Status st = saveArchive(a); !st.ok()) {
      logf("saving the scanned matches to the archive failed: {}", st);
    }
    refreshStats(a);
  }
  // Until the file holds the match, the scan keeps it with its position for the next run.
  if (a.logScan && archiveOnDisk(a)) a.logScan->matchStored(match);
}

absl::StatusOr<size_t> mergeIntoArchive(App& a, const std::vector<Match>& matches) {
  MergeResult merged = mergeMatches(a.importedMatches, matches);
  a.importedMatches = std::move(merged.matches);
  shareRecordedBoards(a);
  absl::Status saved = saveArchive(a);
  if (!saved.ok()) logf("saving the imported matches to the archive failed: {}", saved);
  refreshStats(a);
  if (!saved.ok()) return saved;
  return merged.added;
}

void applyImportedMatches(App& a, const std::vector<Match>& matches) {
  absl::StatusOr<size_t> added = mergeIntoArchive(a, matches);
  if (!added.ok()) {
    a.dataPage.recordsStatus = msg::RecordsSaveFailed(locales::errText(added.status()));
    a.dataPage.recordsStatusErr = true;
  } else {
    a.dataPage.recordsStatus =
        msg::RecordsImported(int64_t(*added), int64_t(matches.size() - *added));
    a.dataPage.recordsStatusErr = false;
  }
}

void setRecordsError(App& a, const absl::Status& err) {
  a.dataPage.recordsStatus = msg::LastFailed(locales::errText(err));
  a.dataPage.recordsStatusErr = true;
}

namespace {

const platform::FileFilter kJsonFilter{.name = "JSON", .extensions = {"json"}};

using Poster = std::function<void(std::function<void()>)>;

// Shows a failure of the desktop's chooser on the card, where the user clicked.
void reportChooserFailure(App& a, const absl::Status& st) {
  a.dataPage.recordsStatus = msg::ChooserSystemFailed(locales::errText(st));
  a.dataPage.recordsStatusErr = true;
}

// The file the desktop's chooser chose; none when it was cancelled or failed. A failure (or no
// chooser at all) posts `inWindow`, which asks with mirkle's own. Dialog threads touch `App`
// only through closures posted to the UI thread, which run only while the program does.
std::optional<std::filesystem::path> chosenFile(
    const absl::StatusOr<std::optional<std::filesystem::path>>& answer, const Poster& post,
    std::function<void(const absl::Status&)> inWindow) {
  if (!answer.ok()) {
    if (!platform::isNoFileChooser(answer.status())) logf("file chooser: {}", answer.status());
    post([inWindow = std::move(inWindow), st = answer.status()] { inWindow(st); });
    return std::nullopt;
  }
  if (!answer->has_value() || (*answer)->empty()) return std::nullopt;
  return *answer;
}

FileChooserRequest exportRequest() {
  return {.mode = platform::ChooserMode::SaveFile,
          .title = msg::ExportMatchesTitle(),
          .suggestedName = exportFileName(absl::Now()),
          .filters = {kJsonFilter}};
}

FileChooserRequest importRequest() {
  return {.mode = platform::ChooserMode::OpenFile,
          .title = msg::ImportMatchesTitle(),
          .filters = {kJsonFilter}};
}

// Writes the list to `path` on the calling thread and reports on the card.
void writeExport(App* self, const Poster& post, const std::vector<Match>& list,
                 const std::filesystem::path& path) {
  absl::StatusOr<std::string> bytes = exportMatchesBackup(list, absl::Now());
  absl::Status written = bytes.ok() ? writeFileAtomic(path, *bytes) : bytes.status();
  post([self, written, count = int64_t(list.size())] {
    if (!written.ok()) {
      setRecordsError(*self, written);
      return;
    }
    self->dataPage.recordsStatus = msg::RecordsExported(count);
    self->dataPage.recordsStatusErr = false;
  });
}

// Reads and merges the file at `path` on the calling thread, merging on the UI thread.
void readImport(App* self, const Poster& post, const std::filesystem::path& path) {
  absl::StatusOr<std::vector<Match>> matches = [&]() -> absl::StatusOr<std::vector<Match>> {
    absl::StatusOr<std::string> bytes = readFile(path, kMaxMatchFileBytes);
    if (!bytes.ok()) return bytes.status();
    return parseMatchesBackup(*bytes);
  }();
  post([self, matches = std::move(matches)] {
    if (!matches.ok()) {
      setRecordsError(*self, matches.status());
      return;
    }
    applyImportedMatches(*self, *matches);
  });
}

}  // namespace

void exportMatches(App& a) {
  if (!a.dialogs || a.importedMatches.empty()) return;
  const FileChooserRequest request = exportRequest();
  std::thread([self = &a, dialogs = a.dialogs, post = a.host->poster(), parent = a.dialogParent,
               list = a.importedMatches, request] {
    auto inWindow = [self, post, list](const absl::Status& st) {
      chooseInWindowAfter(
          *self, st, exportRequest(),
          [self, post, list](const std::filesystem::path& path) {
            std::thread([self, post, list, path] { writeExport(self, post, list, path); }).detach();
          },
          [self](const absl::Status& failure) { reportChooserFailure(*self, failure); });
    };
    std::optional<std::filesystem::path> path =
        chosenFile(dialogs->saveFile({
                       .title = request.title,
                       .suggestedName = request.suggestedName,
                       .filters = request.filters,
                       .parentWindow = parent,
                   }),
                   post, inWindow);
    if (path) writeExport(self, post, list, *path);
  }).detach();
}

void importMatches(App& a) {
  if (!a.dialogs) return;
  const FileChooserRequest request = importRequest();
  std::thread([self = &a, dialogs = a.dialogs, post = a.host->poster(), parent = a.dialogParent,
               request] {
    auto inWindow = [self, post](const absl::Status& st) {
      chooseInWindowAfter(
          *self, st, importRequest(),
          [self, post](const std::filesystem::path& path) {
            std::thread([self, post, path] { readImport(self, post, path); }).detach();
          },
          [self](const absl::Status& failure) { reportChooserFailure(*self, failure); });
    };
    std::optional<std::filesystem::path> path = chosenFile(dialogs->openFile({
                                                               .title = request.title,
                                                               .filters = request.filters,
                                                               .parentWindow = parent,
                                                           }),
                                                           post, inWindow);
    if (path) readImport(self, post, *path);
  }).detach();
}

}  // namespace mirkle

#include "app/match_ops.h"

#include <thread>

#include "absl/time/clock.h"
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

// The file a dialog chose; none when it was cancelled or failed, a failure being shown on the
// card. Dialog threads touch `App` only through closures posted to the UI thread, which run only
// while the program does.
std::optional<std::filesystem::path> chosenFile(
    const absl::StatusOr<std::optional<std::filesystem::path>>& answer, App* self,
    const std::function<void(std::function<void()>)>& post) {
  if (!answer.ok()) {
    post([self, st = answer.status()] { setRecordsError(*self, st); });
    return std::nullopt;
  }
  if (!answer->has_value() || (*answer)->empty()) return std::nullopt;
  return *answer;
}

}  // namespace

void exportMatches(App& a) {
  if (!a.dialogs || a.importedMatches.empty()) return;
  std::thread([self = &a, dialogs = a.dialogs, post = a.host->poster(), parent = a.dialogParent,
               list = a.importedMatches] {
    std::optional<std::filesystem::path> path =
        chosenFile(dialogs->saveFile({
                       .title = msg::ExportMatchesTitle(),
                       .suggestedName = exportFileName(absl::Now()),
                       .filters = {kJsonFilter},
                       .parentWindow = parent,
                   }),
                   self, post);
    if (!path) return;
    absl::StatusOr<std::string> bytes = exportMatchesBackup(list, absl::Now());
    absl::Status written = bytes.ok() ? writeFileAtomic(*path, *bytes) : bytes.status();
    post([self, written, count = int64_t(list.size())] {
      if (!written.ok()) {
        setRecordsError(*self, written);
        return;
      }
      self->dataPage.recordsStatus = msg::RecordsExported(count);
      self->dataPage.recordsStatusErr = false;
    });
  }).detach();
}

void importMatches(App& a) {
  if (!a.dialogs) return;
  std::thread([self = &a, dialogs = a.dialogs, post = a.host->poster(), parent = a.dialogParent] {
    std::optional<std::filesystem::path> path = chosenFile(dialogs->openFile({
                                                               .title = msg::ImportMatchesTitle(),
                                                               .filters = {kJsonFilter},
                                                               .parentWindow = parent,
                                                           }),
                                                           self, post);
    if (!path) return;
    absl::StatusOr<std::vector<Match>> matches = [&]() -> absl::StatusOr<std::vector<Match>> {
      absl::StatusOr<std::string> bytes = readFile(*path, kMaxMatchFileBytes);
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
  }).detach();
}

}  // namespace mirkle

/*
 * Keeps the match list in memory and its archive file in step. Scanned matches, imported files and
 * old logs take the same path: merge into importedMatches, saveArchive, then refreshStats.
 * openArchive has to run before them, since a save writes the list as it stands and would drop
 * whatever the file held but the list did not. archiveReadError blocks saving, and archiveBehind
 * marks a failed save. Export and import work on threads of their own and post their results back.
 */
#include "app/match_ops.h"

#include <thread>

#include "absl/time/clock.h"
#include "app/stats_ops.h"
#include "gamelog/scan_service.h"
#include "locales/apperr.h"
#include "locales/catalog_gen.h"
#include "matches/archive.h"
#include "matches/merge.h"
#include "matches/records.h"
#include "platform/atomic_file.h"
#include "platform/file_dialogs.h"
#include "platform/log.h"

namespace mirkle {

namespace {

// Every save of the archive: never over a file that could not be read.
absl::Status saveArchive(app& a) {
  if (!a.archiveReadError.empty()) {
    return absl::FailedPreconditionError(
        "the match archive on disk could not be read; it is not saved over");
  }
  // A save writes the whole list, so one success makes up for earlier failures: a failed save sets
  // archiveBehind, and the next good one clears it with both matches on disk.
  absl::Status saved = saveImportedMatches(a.importedPath, a.importedMatches);
  a.archiveBehind = !saved.ok();
  return saved;
}

// Whether the file holds every match of the list.
bool archiveOnDisk(const app& a) {
  return !a.importedPath.empty() && a.archiveReadError.empty() && !a.archiveBehind;
}

}  // namespace

void openArchive(app& a) {
  archiveLoad loaded = loadImportedMatches(a.importedPath);
  a.importedMatches = std::move(loaded.matches);
  absl::Status unreadable = loaded.unreadable;
  if (loaded.unparsable) {
    // Kept, never deleted: the user may want it back.
    absl::StatusOr<std::filesystem::path> aside =
        keepAside(a.importedPath, absl::Now(), absl::LocalTimeZone());
    // Once the bad file is kept aside, archiveReadError stays empty and later saves write a fresh
    // archive. If that fails, its error is treated like an unreadable file and saving stays
    // blocked.
    if (aside.ok()) {
      logf("无法解析的战绩归档已另存为 {}", aside->string());
      a.recordsStatus = msg::ArchiveKeptAside(aside->filename().string());
      a.recordsStatusErr = true;
      return;
    }
    unreadable = aside.status();
  }
  if (!unreadable.ok()) {
    a.archiveReadError = locales::errText(unreadable);
    a.recordsStatus = msg::ArchiveUnreadable(a.archiveReadError);
    a.recordsStatusErr = true;
  }
}

// A match already in the list skips the save but still reaches the last check. If its first save
// failed and none has succeeded since, archiveBehind is still set and the scan is not told.
void applyScannedMatch(app& a, const bgMatch& match) {
  if (mergeScannedMatch(a.importedMatches, match)) {
    if (absl::Status st = saveArchive(a); !st.ok()) {
      logf("保存扫描战绩归档失败: {}", st);
    }
    refreshStats(a);
  }
  // Until the file holds the match, the scan keeps it with its position for the next run.
  if (a.logScan && archiveOnDisk(a)) a.logScan->MatchStored(match);
}

absl::StatusOr<size_t> mergeIntoArchive(app& a, const std::vector<bgMatch>& matches) {
  mergeResult merged = mergeMatches(a.importedMatches, matches);
  a.importedMatches = std::move(merged.matches);
  absl::Status saved = saveArchive(a);
  if (!saved.ok()) logf("保存导入战绩归档失败: {}", saved);
  // The merged list is in memory even when the save failed, so the statistics are refreshed before
  // the error is returned.
  refreshStats(a);
  if (!saved.ok()) return saved;
  return merged.added;
}

void applyImportedMatches(app& a, const std::vector<bgMatch>& matches) {
  absl::StatusOr<size_t> added = mergeIntoArchive(a, matches);
  if (!added.ok()) {
    a.recordsStatus = msg::RecordsSaveFailed(locales::errText(added.status()));
    a.recordsStatusErr = true;
  } else {
    // The second number is the matches that added nothing: 50 in the file with 45 added gives 45
    // and 5. The subtraction is unsigned, so added must not exceed the file's count.
    a.recordsStatus = msg::RecordsImported(int64_t(*added), int64_t(matches.size() - *added));
    a.recordsStatusErr = false;
  }
}

void setRecordsError(app& a, const absl::Status& err) {
  a.recordsStatus = msg::LastFailed(locales::errText(err));
  a.recordsStatusErr = true;
}

namespace {

const platform::FileFilter kJsonFilter{.name = "JSON", .extensions = {"json"}};

// The file a dialog chose; none when it was cancelled or failed, a failure being shown on the
// card. Dialog threads touch `app` only through closures posted to the UI thread, which run only
// while the program does.
std::optional<std::filesystem::path> chosenFile(
    const absl::StatusOr<std::optional<std::filesystem::path>>& answer, app* self,
    const std::function<void(std::function<void()>)>& post) {
  if (!answer.ok()) {
    post([self, st = answer.status()] { setRecordsError(*self, st); });
    return std::nullopt;
  }
  if (!answer->has_value() || (*answer)->empty()) return std::nullopt;
  return *answer;
}

}  // namespace

void exportMatches(app& a) {
  if (!a.dialogs || a.importedMatches.empty()) return;
  // The list is copied on the UI thread, so matches merged while the dialog is open change neither
  // the exported file nor the count shown.
  std::thread([self = &a, dialogs = a.dialogs, post = a.post, parent = a.dialogParent,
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
    // A failed encoding skips the write, so a file already at that path stays as it was, and
    // either error takes the same way to the card.
    absl::Status written = bytes.ok() ? writeFileAtomic(*path, *bytes) : bytes.status();
    post([self, written, count = int64_t(list.size())] {
      if (!written.ok()) {
        setRecordsError(*self, written);
        return;
      }
      self->recordsStatus = msg::RecordsExported(count);
      self->recordsStatusErr = false;
    });
  }).detach();
}

void importMatches(app& a) {
  if (!a.dialogs) return;
  std::thread([self = &a, dialogs = a.dialogs, post = a.post, parent = a.dialogParent] {
    std::optional<std::filesystem::path> path = chosenFile(dialogs->openFile({
                                                               .title = msg::ImportMatchesTitle(),
                                                               .filters = {kJsonFilter},
                                                               .parentWindow = parent,
                                                           }),
                                                           self, post);
    if (!path) return;
    // The lambda runs at once on this thread, so reading and parsing do not hold up the UI, and a
    // failure of either comes out as one status.
    absl::StatusOr<std::vector<bgMatch>> matches = [&]() -> absl::StatusOr<std::vector<bgMatch>> {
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

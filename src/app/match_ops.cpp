#include "app/match_ops.h"

#include "locales/apperr.h"
#include "locales/catalog_gen.h"
#include "matches/archive.h"
#include "matches/merge.h"
#include "platform/log.h"

namespace mirkle {

void applyScannedMatch(app& a, const bgMatch& match) {
  if (!mergeScannedMatch(a.importedMatches, match)) return;
  if (absl::Status st = saveImportedMatches(a.importedPath, a.importedMatches); !st.ok()) {
    logf("保存扫描战绩归档失败: {}", st);
  }
}

void applyImportedMatches(app& a, const std::vector<bgMatch>& matches) {
  mergeResult merged = mergeMatches(a.importedMatches, matches);
  a.importedMatches = std::move(merged.matches);
  if (absl::Status st = saveImportedMatches(a.importedPath, a.importedMatches); !st.ok()) {
    logf("保存导入战绩归档失败: {}", st);
    a.recordsStatus = msg::RecordsSaveFailed(locales::errText(st));
    a.recordsStatusErr = true;
  } else {
    a.recordsStatus =
        msg::RecordsImported(int64_t(merged.added), int64_t(matches.size() - merged.added));
    a.recordsStatusErr = false;
  }
}

void setRecordsError(app& a, const absl::Status& err) {
  a.recordsStatus = msg::LastFailed(locales::errText(err));
  a.recordsStatusErr = true;
}

}  // namespace mirkle

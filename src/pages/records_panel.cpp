#include "pages/records_panel.h"

#include <imgui.h>

#include "app/log_ops.h"
#include "app/match_ops.h"
#include "app/path_text.h"
#include "gamelog/scan_service.h"
#include "locales/catalog_gen.h"
#include "pages/state_panels.h"
#include "ui/layout.h"
#include "ui/widgets.h"

namespace mirkle {
namespace {

constexpr float kButtonGap = 8;

// Which game folder the scan watches, and the way to choose another.
void watchedFolder(App& a) {
  const LogScanStatus status = a.logScan->snapshot();
  const bool watching = status.state == kScanWatching;
  smallText(watching ? msg::RecordsWatching(shownFolder(status.dir)) : msg::RecordsNotFound(),
            ui::currentTheme().TextMuted);
  if (ui::plainButton(watching ? msg::LogScanChange().c_str() : msg::LogScanPick().c_str())) {
    pickLogScanDir(a, FolderPickFrom::DataPage);
  }
}

void logImportProgress(const App& a) {
  const LogImportRun& run = a.dataPage.logImport;
  ui::progressBar("##logImport", run.total > 0
                                     ? static_cast<float>(run.done) / static_cast<float>(run.total)
                                     : -1.0f);
  smallText(msg::LogImportRunning(run.done, run.total), ui::currentTheme().TextMuted);
}

}  // namespace

void recordsPanel(App& a) {
  const ui::Theme& th = ui::currentTheme();
  ui::titledPanel("##records", msg::RecordsTitle(), [&] {
    ui::Column column({.padding = {}, .gap = 10});
    smallText(msg::RecordsDesc(), th.TextMuted);
    const bool consented = a.settings.LogScanConsent.value_or(false);
    ImGui::BeginGroup();
    if (!consented) {
      if (ui::primaryButton(msg::RecordsScanEnable().c_str())) grantLogConsent(a);
      ImGui::SameLine(0, kButtonGap);
    }
    const bool anyMatch = a.statsPage.snapshot.has_value() || !a.importedMatches.empty();
    if (ui::plainButton(msg::ExportMatches().c_str(), anyMatch)) exportMatches(a);
    ImGui::SameLine(0, kButtonGap);
    if (ui::plainButton(msg::ImportMatches().c_str())) importMatches(a);
    if (consented && a.logScan != nullptr) {
      ImGui::SameLine(0, kButtonGap);
      if (ui::plainButton(msg::ImportFromLogs().c_str(), !a.dataPage.logImport.running)) {
        importFromGameLogs(a);
      }
    }
    ImGui::EndGroup();
    if (consented && a.logScan != nullptr) watchedFolder(a);
    if (a.dataPage.logImport.running) logImportProgress(a);
    if (!a.dataPage.recordsStatus.empty()) {
      smallText(a.dataPage.recordsStatus, a.dataPage.recordsStatusErr ? th.Danger : th.Success);
    }
  });
}

}  // namespace mirkle

#include "pages/stats_page.h"

#include <imgui.h>

#include "app/log_ops.h"
#include "app/path_text.h"
#include "gamelog/scan_service.h"
#include "locales/catalog_gen.h"
#include "pages/state_panels.h"
#include "pages/stats_panels.h"
#include "stats/stats_view.h"
#include "ui/layout.h"
#include "ui/widgets.h"

namespace mirkle {
namespace {

constexpr float kButtonGap = 8;

void goToDataPage(App& a) {
  if (ui::plainButton(msg::StatsEmptyGo().c_str())) a.router.push("/data");
}

void logConsentCard(App& a) {
  statePanel("##logConsent", msg::LogConsentTitle(), [&] {
    ui::Column column({.padding = {}, .gap = 10});
    stateIcon(ui::Icon::Stats);
    smallText(msg::LogConsentBody(), ui::currentTheme().TextMuted);
    ImGui::BeginGroup();
    if (ui::primaryButton(msg::LogConsentAgree().c_str())) grantLogConsent(a);
    ImGui::SameLine(0, kButtonGap);
    if (ui::plainButton(msg::LogConsentNotNow().c_str())) rejectLogConsent(a);
    ImGui::SameLine(0, kButtonGap);
    goToDataPage(a);
    ImGui::EndGroup();
  });
}

void logScanWaitCard(App& a) {
  const LogScanStatus status = a.logScan ? a.logScan->snapshot() : LogScanStatus{};
  const bool watching = status.state == kScanWatching;
  // Scanning only while there are logs to read; else the card says what is missing.
  statePanel("##logScanWait", watching ? msg::LogScanTitle() : msg::LogScanNotFoundTitle(), [&] {
    ui::Column column({.padding = {}, .gap = 10});
    stateIcon(ui::Icon::Stats);
    smallText(watching ? msg::LogScanWatching(shownFolder(status.dir)) : msg::LogScanNotFound(),
              ui::currentTheme().TextMuted);
    ImGui::BeginGroup();
    const bool pick = watching ? ui::plainButton(msg::LogScanChange().c_str())
                               : ui::primaryButton(msg::LogScanPick().c_str());
    if (pick) pickLogScanDir(a, FolderPickFrom::StatsPage);
    ImGui::SameLine(0, kButtonGap);
    goToDataPage(a);
    ImGui::EndGroup();
    if (!a.statsPage.folderProblem.empty()) {
      smallText(a.statsPage.folderProblem, ui::currentTheme().Danger);
    }
  });
}

void statistics(App& a) {
  const bool wide = statsWide(ImGui::GetContentRegionAvail().x);
  ui::PageBody page(
      "##statsScroll",
      {.maxWidth = 1100, .align = ui::Align::Center, .padding = {20, 28, 36, 28}, .gap = 14});
  statsRangeRow(a);
  statsBanner(a);
  figureTilesRow(a, wide);
  statsDuo(a, wide);
  heroStatsPanel(a);
  boardsPanel(a, wide);
  recentMatchesPanel(a);
}

}  // namespace

void statsPage(App& a) {
  if (a.statsPage.snapshot) {
    statistics(a);
    return;
  }
  if (a.settings.LogScanConsent.value_or(false)) {
    logScanWaitCard(a);
  } else {
    logConsentCard(a);
  }
}

}  // namespace mirkle

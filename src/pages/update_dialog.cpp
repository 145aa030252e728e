#include "pages/update_dialog.h"

#include <imgui.h>

#include "app/open_link.h"
#include "app/update_ops.h"
#include "locales/apperr.h"
#include "locales/catalog_gen.h"
#include "pages/modal_frame.h"
#include "ui/fonts.h"
#include "ui/layout.h"
#include "ui/widgets.h"

namespace mirkle {
namespace {

constexpr char kPopup[] = "##update";
constexpr float kWidth = 380;
constexpr float kButtonGap = 8;

// A version as people write it: without the manifest's optional "v".
std::string shownVersion(const std::string& version) {
  // Only a leading lower-case "v" goes: "v1.4.0" becomes "1.4.0", and "1.4.0" stays as it is.
  return version.starts_with('v') ? version.substr(1) : version;
}

void body(App& a, bool* close) {
  AppUpdate& u = a.update;
  const ui::Theme& th = ui::currentTheme();
  {
    ui::FontScope font(ui::FontRole::SerifDialog);
    ui::text(msg::UpdateTitle(), th.Text);
  }
  ui::FontScope font(ui::FontRole::Body);
  switch (u.phase) {
    case UpdatePhase::Idle:
    case UpdatePhase::Checking:
      ui::wrappedText(msg::UpdateChecking(), th.TextMuted);
      ui::progressBar("##updateCheck", -1);
      break;
    case UpdatePhase::UpToDate:
      ui::wrappedText(msg::UpdateUpToDate(u.config.runningVersion), th.Text);
      if (ui::plainButton(msg::UpdateClose().c_str())) *close = true;
      break;
    case UpdatePhase::Available:
      ui::wrappedText(
          msg::UpdateAvailable(shownVersion(u.offered.version), u.config.runningVersion), th.Text);
      if (!u.offered.notes.empty()) ui::wrappedText(u.offered.notes, th.TextMuted);
      if (!u.replaceable) ui::wrappedText(msg::UpdateSystemInstall(), th.TextMuted);
      ImGui::BeginGroup();
      if (u.replaceable) {
        if (ui::primaryButton(msg::UpdateInstall().c_str())) startUpdateInstall(a);
      } else if (ui::primaryButton(msg::UpdateOpenPage().c_str())) {
        openLink(a, u.offered.page);
      }
      ImGui::SameLine(0, kButtonGap);
      if (ui::plainButton(msg::UpdateLater().c_str())) *close = true;
      ImGui::EndGroup();
      break;
    case UpdatePhase::Installing:
      ui::wrappedText(msg::UpdateInstalling(), th.TextMuted);
      ui::progressBar(
          "##updateDownload",
          u.total > 0 ? static_cast<float>(u.received) / static_cast<float>(u.total) : -1.0f);
      break;
    case UpdatePhase::Installed:
      ui::wrappedText(msg::UpdateInstalled(shownVersion(u.offered.version)), th.Text);
      ImGui::BeginGroup();
      if (ui::primaryButton(msg::UpdateRestart().c_str())) restartIntoUpdate(a);
      ImGui::SameLine(0, kButtonGap);
      if (ui::plainButton(msg::UpdateLater().c_str())) *close = true;
      ImGui::EndGroup();
      break;
    case UpdatePhase::Elsewhere:
      ui::wrappedText(msg::UpdateElsewhere(), th.Text);
      if (ui::plainButton(msg::UpdateClose().c_str())) *close = true;
      break;
    case UpdatePhase::Failed:
      ui::wrappedText(msg::UpdateFailed(locales::errText(u.failure)), th.Danger);
      if (ui::plainButton(msg::UpdateClose().c_str())) *close = true;
      break;
  }
}

}  // namespace

void updateDialog(App& a) {
  AppUpdate& u = a.update;
  // An installation under way is not left; it ends in a state the dialog shows.
  modalFrame(a, kPopup, &u.dialogOpen,
             {.width = kWidth, .gap = 12, .escapeCloses = u.phase != UpdatePhase::Installing},
             [&](bool* close) { body(a, close); });
}

}  // namespace mirkle

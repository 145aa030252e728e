#include "pages/state_panels.h"

#include <imgui.h>

#include "app/data_ops.h"
#include "data/byte_format.h"
#include "locales/apperr.h"
#include "locales/catalog_gen.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/widgets.h"

namespace mirkle {

void statePanel(const char* id, const std::string& title, const std::function<void()>& body) {
  ui::PageBody page(id, {.maxWidth = 640,
                         .align = ui::Align::Center,
                         .padding = ui::Insets::symmetric(28, 24),
                         .gap = 0});
  ui::titledPanel(id, title, body);
}

void stateIcon(ui::Icon icon) {
  constexpr float kSize = 32;
  ImGui::Dummy({kSize, kSize});
  ui::drawIcon(ImGui::GetWindowDrawList(), icon, ImGui::GetItemRectMin(), kSize,
               ui::currentTheme().TextMuted);
}

void smallText(const std::string& s, ui::Color color) {
  ui::FontScope font(ui::FontRole::Small);
  ui::wrappedText(s, color);
}

bool packageStatePanel(App& a, const DataStatus& status) {
  constexpr absl::Duration kDownloadPoll = absl::Milliseconds(400);
  if (status.State == kStateEmpty || status.State == kStateInvalid) {
    downloadCTA(a, status);
    return true;
  }
  if (status.State == kStateDownloading) {
    // Keeps the progress moving while the page is open.
    a.dataPage.package.due = true;
    a.host->redrawWithin(kDownloadPoll);
    downloadingPanel(a, status);
    return true;
  }
  return false;
}

void downloadCTA(App& a, const DataStatus& status) {
  const ui::Theme& th = ui::currentTheme();
  statePanel("##downloadCTA", msg::CardsDownloadTitle(), [&] {
    ui::Column column({.align = ui::Align::Center, .padding = {16, 0, 16, 0}, .gap = 10});
    stateIcon(ui::Icon::Data);
    smallText(msg::CardsDownloadIntro(), th.TextMuted);
    if (status.State == kStateInvalid) smallText(msg::CardsCorrupted(), th.Danger);
    if (!status.LastError.empty()) smallText(msg::LastFailed(status.LastError), th.Danger);
    if (ui::primaryButton(msg::DownloadPackage().c_str())) startDownload(a);
    if (ui::plainButton(msg::GoDataPage().c_str())) a.router.push("/data");
  });
}

void downloadingPanel(App& a, const DataStatus& status) {
  const ui::Theme& th = ui::currentTheme();
  statePanel("##downloading", msg::CardsDownloadingTitle(), [&] {
    ui::Column column({.padding = {8, 0, 8, 0}, .gap = 8});
    const bool known = status.TotalBytes > 0;
    ui::progressBar("##progress", known ? static_cast<float>(status.ReceivedBytes) /
                                              static_cast<float>(status.TotalBytes)
                                        : -1.0f);
    smallText(known ? progressLabel(status.ReceivedBytes, status.TotalBytes)
                    : msg::DownloadedSize(formatBytes(status.ReceivedBytes)),
              th.TextMuted);
    ImGui::BeginGroup();
    if (ui::plainButton(msg::ViewDetailedProgress().c_str())) a.router.push("/data");
    ImGui::SameLine(0, 8);
    if (ui::linkButton(msg::CancelDownload().c_str())) cancelDownload(a);
    ImGui::EndGroup();
  });
}

void poolErrorPanel(App& a, const absl::Status& err) {
  statePanel("##poolError", msg::CardsPoolErrorTitle(), [&] {
    ui::wrappedText(locales::errText(err), ui::currentTheme().Text);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::currentTheme().Danger);
    if (ui::plainButton(msg::GoDataPage().c_str())) a.router.push("/data");
    ImGui::PopStyleColor();
  });
}

void updateBanner(App& a) {
  const ui::Theme& th = ui::currentTheme();
  ui::Column strip({.padding = {8, 28, 0, 28}, .gap = 0});
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float height = 34;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(start, {start.x + width, start.y + height}, th.Surface, 8);
  dl->AddRect(start, {start.x + width, start.y + height}, th.Border, 8);
  // The text and the button keep off the border; in a narrow window the text gives way.
  constexpr float kInset = 12, kGap = 10;
  const std::string label = msg::GoUpdate();
  const float buttonW = ui::buttonWidth(label.c_str());
  const float buttonH = ImGui::GetTextLineHeight() + 10;
  const float buttonX = start.x + width - kInset - buttonW;
  {
    ui::FontScope font(ui::FontRole::Small);
    const float lineH = ImGui::GetTextLineHeight();
    ui::textEllipsis({start.x + kInset, start.y + (height - lineH) / 2}, buttonX - kGap,
                     msg::UpdateAvailableBanner(), th.TextMuted);
  }
  ImGui::SetCursorScreenPos({buttonX, start.y + (height - buttonH) / 2});
  if (ui::plainButton(label.c_str())) a.router.push("/data");
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy({width, height});
}

}  // namespace mirkle

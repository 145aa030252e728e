#include "pages/data_page.h"

#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "app/data_ops.h"
#include "app/date_text.h"
#include "app/open_link.h"
#include "data/byte_format.h"
#include "locales/catalog_gen.h"
#include "pages/records_panel.h"
#include "pages/state_panels.h"
#include "ui/fonts.h"
#include "ui/item_registry.h"
#include "ui/layout.h"
#include "ui/widgets.h"

namespace mirkle {
namespace {

constexpr char kCardDatabaseSite[] = "https://hearthstonejson.com/";
constexpr float kButtonGap = 8;
constexpr float kBadgeGap = 6;
constexpr absl::Duration kDownloadPoll = absl::Milliseconds(400);
constexpr absl::Duration kPrefetchPoll = absl::Milliseconds(500);

const ui::Color kWhite = ui::rgb(0xffffff);

// Label and value rows across the width: the label small and muted at the left, the value at
// the right.
void infoGrid(const std::vector<std::pair<std::string, std::string>>& rows) {
  const ui::Theme& th = ui::currentTheme();
  for (const auto& [label, value] : rows) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    // Taken before the Small font is pushed, so the row height follows the value's font, not the
    // label's.
    const float height = ImGui::GetTextLineHeight() + 4;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    {
      ui::FontScope font(ui::FontRole::Small);
      dl->AddText({start.x, start.y + 3}, th.TextMuted, label.c_str());
    }
    // Drawn after the Small scope has closed, so textWidth measures in the font that AddText
    // paints with. A value 60 px wide in a 640 px row starts at 580.
    dl->AddText({start.x + width - ui::textWidth(value), start.y + 2}, th.Text, value.c_str());
    // AddText does not move the ImGui cursor; this Dummy claims the row, and without it the rows
    // would be painted over each other.
    ImGui::Dummy({width, height});
  }
}

// A state that matches none of the three named constants falls to the last branch and reads as not
// downloaded.
void stateBadge(const std::string& state) {
  const ui::Theme& th = ui::currentTheme();
  if (state == kStateReady) {
    ui::badge(msg::StateReady(), kWhite, th.Success);
  } else if (state == kStateInvalid) {
    ui::badge(msg::StateInvalid(), kWhite, th.Danger);
  } else if (state == kStateDownloading) {
    ui::badge(msg::StateDownloading(), th.Text, th.Surface, th.Border);
  } else {
    ui::badge(msg::StateNotDownloaded(), th.TextMuted, th.Surface, th.Border);
  }
}

void packageBody(const DataStatus& st) {
  const ui::Theme& th = ui::currentTheme();
  if (st.State == kStateReady) {
    // A spell or hero count of zero becomes a dash, while the minion count is printed as it is.
    infoGrid({
        {msg::PkgMinionsLabel(), msg::PkgCountMinions(st.PoolCount)},
        {msg::PkgSpellsLabel(), st.SpellCount > 0 ? msg::PkgCountSpells(st.SpellCount) : "—"},
        {msg::PkgHeroesLabel(), st.HeroCount > 0 ? msg::PkgCountHeroes(st.HeroCount) : "—"},
        {msg::PkgDataDate(), formatDate(st.DataDate)},
        {msg::PkgDownloadedAt(), formatDateTime(st.DownloadedAt)},
    });
  } else if (st.State == kStateInvalid) {
    ui::wrappedText(msg::CardsCorrupted(), th.Danger);
  } else if (st.State == kStateDownloading) {
    // With no total yet the bar gets -1 in place of a fraction, which also keeps the division away
    // from zero. 30 of 120 bytes gives 0.25.
    const bool known = st.TotalBytes > 0;
    ui::progressBar(
        "##download",
        known ? static_cast<float>(st.ReceivedBytes) / static_cast<float>(st.TotalBytes) : -1.0f);
    smallText(msg::DataDownloading(progressLabel(st.ReceivedBytes, st.TotalBytes)), th.TextMuted);
  } else {
    ui::wrappedText(msg::DataNotDownloaded(), th.TextMuted);
  }
}

void packagePanel(App& a, const DataStatus& st) {
  const ui::Theme& th = ui::currentTheme();
  ui::titledPanel("##package", msg::DataPkgTitle(), [&] {
    ui::Column column({.padding = {}, .gap = 10});
    smallText(msg::DataPkgIntro(), th.TextMuted);
    ImGui::BeginGroup();
    stateBadge(st.State);
    if (st.State == kStateReady && st.UpdateAvailable) {
      ImGui::SameLine(0, kBadgeGap);
      ui::badge(msg::BadgeUpdateAvailable(), th.AccentText, th.Accent);
    }
    ImGui::EndGroup();
    packageBody(st);
    const bool downloading = st.State == kStateDownloading;
    if (!st.LastError.empty() && !downloading) smallText(msg::LastFailed(st.LastError), th.Danger);
    ui::divider();
    ImGui::BeginGroup();
    const std::string label = st.State != kStateReady ? msg::DownloadPackage()
                              : st.UpdateAvailable    ? msg::DownloadUpdate()
                                                      : msg::Redownload();
    if (ui::primaryButton(label.c_str(), !downloading)) startDownload(a);
    ImGui::SameLine(0, kButtonGap);
    if (downloading) {
      if (ui::plainButton(msg::CancelDownload().c_str())) cancelDownload(a);
    } else if (a.dataPage.checkingCardData) {
      ui::spinner(14);
      ImGui::SameLine(0, kBadgeGap);
      ui::FontScope font(ui::FontRole::Small);
      ui::text(msg::CheckingUpdate(), th.TextMuted);
    } else if (ui::plainButton(msg::CheckUpdate().c_str(), !downloading)) {
      startCardDataCheck(a);
    }
    ImGui::EndGroup();
  });
}

void imageBadges(const ImageStatus& img, bool running, bool complete) {
  const ui::Theme& th = ui::currentTheme();
  ImGui::BeginGroup();
  if (running) {
    ui::badge(msg::ImgPrefetching(), th.AccentText, th.Accent);
  } else if (complete) {
    ui::badge(msg::ImgAllCached(), kWhite, th.Success);
  } else {
    ui::badge(msg::ImgIncomplete(), th.TextMuted, th.Surface, th.Border);
  }
  // Failures are counted only once the prefetch has stopped; during a run the badge would compete
  // with the progress.
  if (!running && img.FailedCount > 0) {
    ImGui::SameLine(0, kBadgeGap);
    ui::badge(msg::ImgFailedBadge(img.FailedCount), th.Danger, th.Surface, th.Border);
  }
  ImGui::EndGroup();
}

void artPanel(App& a, bool ready, const ImageStatus& img) {
  const ui::Theme& th = ui::currentTheme();
  const bool running = img.State == kImageStatePrefetching;
  const bool complete = ready && img.TotalCount > 0 && img.CachedCount >= img.TotalCount;
  const bool known = a.dataPage.art.at != absl::InfinitePast();
  ui::titledPanel("##images", msg::ImagesTitle(), [&] {
    ui::Column column({.padding = {}, .gap = 10});
    smallText(msg::ImagesIntro(), th.TextMuted);
    // Until the first snapshot arrives there is nothing true to say about the cache.
    if (known) imageBadges(img, running, complete);
    if (!ready) {
      ui::wrappedText(msg::ImgNeedPackage(), th.TextMuted);
    } else if (running) {
      ui::progressBar("##prefetch", img.TotalCount > 0 ? static_cast<float>(img.CachedCount) /
                                                             static_cast<float>(img.TotalCount)
                                                       : -1.0f);
      smallText(msg::ImgPrefetchProgress(img.CachedCount, img.TotalCount), th.TextMuted);
    } else if (img.TotalCount > 0) {
      infoGrid({
          {msg::ImgCachedLabel(), msg::ImgCachedCount(img.CachedCount, img.TotalCount)},
          {msg::ImgCacheSize(), formatBytes(img.CacheBytes)},
          {msg::ImgFailedLabel(), img.FailedCount > 0 ? msg::ImgFailedCount(img.FailedCount) : "—"},
      });
      if (img.FailedCount > 0) smallText(msg::ImgFailedHint(img.FailedCount), th.Danger);
    }
    ui::divider();
    if (running) {
      if (ui::plainButton(msg::CancelPrefetch().c_str())) cancelPrefetch(a);
    } else if (ui::primaryButton(msg::CompleteImages().c_str(), ready && !complete)) {
      startPrefetch(a);
    }
  });
}

void sourcePanel(App& a) {
  const ui::Theme& th = ui::currentTheme();
  ui::titledPanel("##source", msg::SourceTitle(), [&] {
    ui::Column column({.padding = {}, .gap = 10});
    ui::wrappedText(msg::SourceBody(), th.TextMuted);
    ui::wrappedText(msg::SourceCopyright(), th.TextMuted);
    if (ui::plainButton(msg::OpenMirkle().c_str())) openLink(a, kCardDatabaseSite);
  });
}

}  // namespace

void dataPage(App& a) {
  pollDataStatus(a);
  pollImageStatus(a);
  const DataStatus data = dataStatus(a);
  const ImageStatus images = imageStatus(a);
  // Running work is polled about twice a second; otherwise snapshots age up to five seconds.
  if (data.State == kStateDownloading) {
    a.dataPage.package.due = true;
    a.host->redrawWithin(kDownloadPoll);
  }
  if (images.State == kImageStatePrefetching) {
    a.dataPage.art.due = true;
    a.host->redrawWithin(kPrefetchPoll);
  }
  ui::PageBody page("##dataScroll", {.maxWidth = 720,
                                     .align = ui::Align::Start,
                                     .padding = ui::Insets::symmetric(28, 24),
                                     .gap = 20});
  smallText(msg::DataPageIntro(), ui::currentTheme().TextMuted);
  packagePanel(a, data);
  artPanel(a, data.State == kStateReady, images);
  recordsPanel(a);
  sourcePanel(a);
}

}  // namespace mirkle

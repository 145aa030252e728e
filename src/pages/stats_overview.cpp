// The top of the stats page: the range row, the player's banner and the four figure tiles.

#include <algorithm>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/stats_ops.h"
#include "compendium/utf8.h"
#include "locales/catalog_gen.h"
#include "pages/stats_colors.h"
#include "pages/stats_panels.h"
#include "pages/stats_pieces.h"
#include "ui/chart.h"
#include "ui/fonts.h"
#include "ui/layout.h"
#include "ui/widgets.h"

namespace mirkle {
namespace {

constexpr float kAvatar = 68;
const ui::Color kAvatarFrom = ui::rgb(0xf5d878);
const ui::Color kAvatarTo = ui::rgb(0xb8860b);
const ui::Color kAvatarText = ui::rgb(0x2a1c08);
const ui::Color kBadgeWash = ui::rgb(0xd4af37, ui::alpha8(0.12));
const ui::Color kBadgeBorder = ui::rgb(0xd4af37, ui::alpha8(0.35));
constexpr float kTileGap = 12;
constexpr float kTileMinWidth = 140;

// A line of text cut with an ellipsis at `width`.
void textClipped(const std::string& s, ui::Color color, float width) {
  // The text is drawn at an absolute position, so the Dummy is what claims the space: one line at
  // the full `width`, however short the text. The font must be pushed by the caller, since the
  // line height comes from the current one.
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ui::textEllipsis(p, p.x + width, s, color);
  ImGui::Dummy({width, ImGui::GetTextLineHeight()});
}

void avatar(const std::string& battletag) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  ImGui::Dummy({kAvatar, kAvatar});
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 centre{min.x + kAvatar / 2, min.y + kAvatar / 2};
  // Only vertices from this index up to the buffer's size at the shading call are recoloured, so
  // the letter added afterwards keeps its own colour. The shading keeps each vertex's alpha, which
  // preserves the circle's smoothed edge.
  const int first = dl->VtxBuffer.Size;
  dl->AddCircleFilled(centre, kAvatar / 2, kAvatarFrom, 48);
  ImGui::ShadeVertsLinearColorGradientKeepAlpha(dl, first, dl->VtxBuffer.Size, min,
                                                {min.x + kAvatar, min.y + kAvatar}, kAvatarFrom,
                                                kAvatarTo);
  const std::string letter = initialOf(battletag);
  // Initials have a face of their size; one that has not reached it yet is scaled from the
  // title face.
  ImFont* font = ui::font(ui::FontRole::AvatarLetter);
  std::vector<char32_t> c;
  appendCodePoints(letter, c);
  // The empty test has to come first, because c[0] is read right after it.
  if (c.empty() || font->FindGlyphNoFallback(static_cast<ImWchar>(c[0])) == nullptr) {
    font = ui::font(ui::FontRole::Title);
  }
  // Both faces are measured and drawn at this one size, so the letter stays centred and equally
  // large whichever face was picked.
  const float px = 28;
  const ImVec2 ts = font->CalcTextSizeA(px, FLT_MAX, 0, letter.c_str());
  dl->AddText(font, px, {centre.x - ts.x / 2, centre.y - ts.y / 2}, kAvatarText, letter.c_str());
}

void accountSelect(App& a, float width) {
  int chosen = 0;
  for (size_t i = 0; i < a.statsPage.accounts.size(); ++i) {
    if (a.statsPage.accounts[i] == a.statsPage.account) chosen = static_cast<int>(i);
  }
  const float w = std::min(ui::selectWidth(a.statsPage.accounts), width);
  if (ui::select("##statsAccount", a.statsPage.accounts, &chosen, w)) {
    a.statsPage.account = a.statsPage.accounts[static_cast<size_t>(chosen)];
    refreshStats(a);
  }
}

void figureTile(const FigureTile& c, float width) {
  const ui::Theme& th = ui::currentTheme();
  ui::Column box({.maxWidth = width});
  ui::panelBox(c.label.c_str(), {.padding = ui::Insets::symmetric(16, 14), .gap = 5}, [&] {
    const float inner = ImGui::GetContentRegionAvail().x;
    {
      ui::FontScope font(ui::FontRole::Small);
      textClipped(c.label, th.TextMuted, inner);
    }
    {
      float valueH = 0, unitH = 0;
      {
        ui::FontScope font(ui::FontRole::FigureLarge);
        valueH = ImGui::GetTextLineHeight();
      }
      {
        ui::FontScope font(ui::FontRole::Body);
        unitH = ImGui::GetTextLineHeight();
      }
      ui::Row row(valueH);
      {
        ui::FontScope font(ui::FontRole::FigureLarge);
        row.next(valueH);
        ui::text(c.value, th.Text);
      }
      if (!c.unit.empty()) {
        ui::FontScope font(ui::FontRole::Body);
        row.next(unitH, 4);
        ui::text(c.unit, th.TextMuted);
      }
    }
    {
      ui::FontScope font(ui::FontRole::Caption);
      textClipped(c.foot, footColor(c.footTrend), inner);
    }
    ui::sparkline(c.spark, figureColor(c.figure).now(), 22);
  });
}

}  // namespace

void statsRangeRow(App& a) {
  const std::vector<std::string> labels = {msg::Range7(), msg::Range30(), msg::Range90()};
  float labelW = 0, labelH = 0;
  {
    ui::FontScope font(ui::FontRole::Small);
    labelW = ui::textWidth(msg::StatsRangeLabel());
    labelH = ImGui::GetTextLineHeight();
  }
  ImGui::BeginGroup();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::Dummy({labelW, 1});
  ImGui::SameLine(0, 10);
  int index = statsRangeIndex(a.statsPage.rangeDays);
  const bool changed = ui::segmentedControl("##statsRange", labels, &index);
  const float rowH = ImGui::GetItemRectSize().y;
  {
    ui::FontScope font(ui::FontRole::Small);
    ImGui::GetWindowDrawList()->AddText({start.x, start.y + (rowH - labelH) / 2},
                                        ui::currentTheme().TextMuted,
                                        msg::StatsRangeLabel().c_str());
  }
  ImGui::EndGroup();
  if (changed) setStatsRange(a, index);
}

void statsBanner(App& a) {
  const ui::Theme& th = ui::currentTheme();
  const StatsSnapshot& s = *a.statsPage.snapshot;
  ui::panelBox("##banner", {.padding = ui::Insets::symmetric(24, 20), .gap = 0, .radius = 14}, [&] {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    avatar(s.player.battletag);
    const float textX = start.x + kAvatar + 20;
    const float textW = std::max(0.0f, start.x + width - textX);
    const bool choose = a.statsPage.accounts.size() >= 2;
    // The text column is centred on the avatar: its height from the fonts it uses.
    float nameH = ImGui::GetFrameHeight() + 4;  // the select's trigger
    if (!choose) {
      ui::FontScope font(ui::FontRole::SerifLarge);
      nameH = ImGui::GetTextLineHeight();
    }
    float badgeH = 0;
    {
      ui::FontScope font(ui::FontRole::Small);
      badgeH = ImGui::GetTextLineHeight() + 4;
    }
    const float columnH = nameH + 7 + badgeH;
    ImGui::SetCursorScreenPos({textX, start.y + std::max(0.0f, (kAvatar - columnH) / 2)});
    ImGui::BeginGroup();
    {
      ui::Column column({.maxWidth = textW, .gap = 7});
      if (choose) {
        accountSelect(a, textW);
      } else {
        ui::FontScope font(ui::FontRole::SerifLarge);
        textClipped(s.player.battletag, th.Text, textW);
      }
      ImGui::BeginGroup();
      ui::badge(s.player.rankLabel, palette::kGold.now(), kBadgeWash, kBadgeBorder);
      const float bh = ImGui::GetItemRectSize().y;
      ImGui::SameLine(0, 8);
      ui::FontScope font(ui::FontRole::Small);
      const std::string active = msg::BannerActiveDays(s.player.activeDays, s.windowDays);
      const ImVec2 p = ImGui::GetCursorScreenPos();
      const float w = std::max(0.0f, textW - ImGui::GetItemRectSize().x - 8);
      ImGui::SetCursorScreenPos({p.x, p.y + (bh - ImGui::GetTextLineHeight()) / 2});
      textClipped(active, th.TextMuted, w);
      ImGui::EndGroup();
    }
    ImGui::EndGroup();
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy({width, kAvatar});
  });
}

void figureTilesRow(App& a, bool wide) {
  const std::vector<FigureTile>& tiles = a.statsPage.snapshot->tiles;
  const int perRow = wide ? 4 : 2;
  const float avail = ImGui::GetContentRegionAvail().x;
  const float w = std::max(kTileMinWidth, (avail - kTileGap * static_cast<float>(perRow - 1)) /
                                              static_cast<float>(perRow));
  ImGui::BeginGroup();
  for (size_t i = 0; i < tiles.size(); ++i) {
    if (i % static_cast<size_t>(perRow) != 0) ImGui::SameLine(0, kTileGap);
    ImGui::PushID(static_cast<int>(i));
    figureTile(tiles[i], w);
    ImGui::PopID();
  }
  ImGui::EndGroup();
}

}  // namespace mirkle

// One match of the recent matches and of a hero's history, with its final board when open.

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "absl/strings/str_cat.h"
#include "locales/catalog.h"
#include "pages/stats_pieces.h"
#include "ui/animation.h"
#include "ui/hit_area.h"
#include "ui/layout.h"
#include "ui/widgets.h"

namespace mirkle {
namespace {

struct RowGeometry {
  float padY, padX, gap, badge, badgeRadius, time;
  ui::FontRole badgeFont;
};
constexpr RowGeometry kRow{9, 6, 14, 40, 10, 96, ui::FontRole::FigureBadge};
constexpr RowGeometry kCompactRow{9, 2, 12, 34, 9, 88, ui::FontRole::FigureMid};
constexpr float kHeroCell = 190, kHeroTile = 30, kHeroGap = 10;
constexpr float kHoverSeconds = 0.14f;

// A line of text at `x` centred on `midY`, cut with an ellipsis at `right`.
void textAt(const std::string& s, float x, float midY, float right, ui::Color color) {
  ui::textEllipsis({x, midY - ImGui::GetTextLineHeight() / 2}, right, s, color);
}

}  // namespace

void matchRow(App& a, const RecentMatch& match, bool withHero, bool compact) {
  const ui::Theme& th = ui::currentTheme();
  const RowGeometry& g = compact ? kCompactRow : kRow;
  const float modeW = matchModeColWidth();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float fixed = g.badge + (withHero ? kHeroCell + g.gap : 0) + modeW + g.time + 3 * g.gap;
  const float tribesW = std::max(0.0f, width - 2 * g.padX - fixed);
  const float chipsH = tribeChipsHeight(match.tribes, tribesW);
  const float rowH = 2 * g.padY + std::max(g.badge, chipsH);
  const bool open = a.statsPage.expandedMatch == match.start;
  const float boardW = std::max(0.0f, width - 2 * g.padX - g.badge - g.gap);
  const float boardH = open ? finalBoardHeight(match, boardW) + g.padY : 0;

  ImGui::PushID(absl::StrCat(absl::ToUnixMicros(match.start), match.heroID).c_str());
  const ui::Hit hit =
      ui::hitArea("##row", {width, rowH}, {"match:", match.time, ":", match.heroID});
  ImGui::PopID();
  if (hit.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  toggleFinalBoard(a, match, hit.clicked, hit.focused, compact || !a.statsPage.historyOpen);

  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float shade = ui::animateTo(hit.id, hit.hovered || open ? 1.0f : 0.0f, kHoverSeconds);
  if (shade > 0) {
    dl->AddRectFilled(start, {start.x + width, start.y + rowH + boardH},
                      ui::scaleAlpha(th.SurfaceHover, shade), 8);
  }
  const float midY = start.y + rowH / 2;
  float x = start.x + g.padX;
  ImGui::SetCursorScreenPos({x, midY - g.badge / 2});
  placeBadge(match.place, g.badge, g.badgeFont, g.badgeRadius);
  x += g.badge + g.gap;
  if (withHero) {
    const HeroStat hero = statHeroByID(a.statsPage.snapshot ? &*a.statsPage.snapshot : nullptr,
                                       match.heroID, locales::currentLanguage());
    ImGui::SetCursorScreenPos({x, midY - kHeroTile / 2});
    statHeroFace(a, kHeroTile, hero);
    ui::FontScope font(ui::FontRole::Body);
    textAt(hero.name, x + kHeroTile + kHeroGap, midY, x + kHeroCell, th.Text);
    x += kHeroCell + g.gap;
  }
  ImGui::SetCursorScreenPos({x, midY - chipsH / 2});
  {
    ui::Column chips({.maxWidth = tribesW, .gap = 0});
    tribeChips(match.tribes, compact ? th.Surface : th.Background);
  }
  x += tribesW + g.gap;
  {
    ui::FontScope font(ui::FontRole::Caption);
    textAt(matchModeLabel(match.mode), x, midY, x + modeW, th.TextMuted);
  }
  x += modeW + g.gap;
  {
    ui::FontScope font(ui::FontRole::MonoCaption);
    textAt(match.time, x, midY, x + g.time, th.TextMuted);
  }
  if (open) {
    ImGui::SetCursorScreenPos({start.x + g.padX + g.badge + g.gap, start.y + rowH});
    ui::Column board({.maxWidth = boardW, .gap = kBoardTitleGap});
    ImGui::PushID("board");
    finalBoard(a, match);
    ImGui::PopID();
  }
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy({width, rowH + boardH});
}

}  // namespace mirkle

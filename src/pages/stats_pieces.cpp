#include "pages/stats_pieces.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "absl/strings/str_cat.h"
#include "compendium/domain.h"
#include "compendium/utf8.h"
#include "images/bitmap_store.h"
#include "locales/catalog.h"
#include "locales/catalog_gen.h"
#include "pages/card_detail.h"
#include "pages/stats_colors.h"
#include "stats/stats_view.h"
#include "ui/flow.h"
#include "ui/hit_area.h"
#include "ui/layout.h"
#include "ui/widgets.h"

namespace mirkle {
namespace {

constexpr float kChipPadX = 9, kChipPadY = 2, kChipDot = 7, kChipGap = 6;
constexpr float kBoardThumbW = 58, kBoardThumbH = 74, kBoardGap = 8;
const ui::Color kWhite = ui::rgb(0xffffff);
const ui::Color kGolden = ui::rgb(0xffd700);

float chipHeight() {
  ui::FontScope font(ui::FontRole::Caption);
  return ImGui::GetTextLineHeight() + 2 * kChipPadY;
}

float chipWidth(const std::string& label) {
  ui::FontScope font(ui::FontRole::Caption);
  // The sum runs from left to right across the chip: padding, dot, gap, label, padding. A label
  // 40.3 wide gives 9 + 7 + 6 + 40.3 + 9 = 71.3, rounded up to 72 so that the text is not
  // squeezed.
  return std::ceil(kChipPadX + kChipDot + kChipGap + ui::textWidth(label) + kChipPadX);
}

// A gradient at 135°: from the top-left corner to the bottom-right one.
void diagonalGradient(ImDrawList* dl, ImVec2 min, ImVec2 max, float radius, ui::Color from,
                      ui::Color to) {
  // Marks where the rectangle's vertices begin, so the shading leaves everything drawn earlier
  // alone.
  const int first = dl->VtxBuffer.Size;
  dl->AddRectFilled(min, max, from, radius);
  ImGui::ShadeVertsLinearColorGradientKeepAlpha(dl, first, dl->VtxBuffer.Size, min, max, from, to);
}

// Board minions by card id, plain and golden, rebuilt when the package changes: the pool's,
// then those of boards from earlier seasons.
const Minion* boardMinion(App& a, std::string_view id, bool* golden) {
  const auto& minions = a.statsPage.boardMinions.get(a.cardsVersion, [&] {
    std::unordered_map<std::string, const Minion*> byID;
    for (const std::vector<Minion>* list : {&a.cards.pool, &a.cards.boardMinions}) {
      for (const Minion& m : *list) {
        byID.emplace(m.ID, &m);
        if (m.Golden && !m.Golden->ID.empty()) byID.emplace(m.Golden->ID, &m);
      }
    }
    return byID;
  });
  *golden = false;
  if (id.size() > 2 && id.ends_with("_G")) {
    id.remove_suffix(2);
    *golden = true;
  }
  auto it = minions.find(std::string(id));
  if (it == minions.end()) return nullptr;
  if (it->second->ID != id) *golden = true;
  return it->second;
}

void boardThumb(App& a, const std::string& id, ImVec2 min) {
  const ui::Theme& th = ui::currentTheme();
  bool golden = false;
  const Minion* minion = boardMinion(a, id, &golden);
  ImGui::SetCursorScreenPos(min);
  ImGui::PushID(id.c_str());
  const ui::Hit hit = ui::hitArea("##thumb", {kBoardThumbW, kBoardThumbH}, {"board:", id});
  ImGui::PopID();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 frameMin = min, frameMax{min.x + kBoardThumbW, min.y + kBoardThumbH};
  if (minion == nullptr) {
    dl->AddRectFilled(frameMin, frameMax, th.Surface, kFrameRadius);
    dl->AddRect(frameMin, frameMax, palette::kCardBorder.now(), kFrameRadius);
    ui::FontScope font(ui::FontRole::Tiny);
    const float wrap = kBoardThumbW - 8;
    const ImVec2 size = ImGui::CalcTextSize(id.c_str(), nullptr, false, wrap);
    dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(),
                {min.x + 4, min.y + (kBoardThumbH - size.y) / 2}, th.TextMuted, id.c_str(), nullptr,
                wrap);
    return;
  }
  const CardRef card = minionRef(*minion);
  const CardHover hover = cardFrameHover(hit.id, hit.hovered);
  liftFrame(hover, frameMin, frameMax);
  drawCardFrame(dl, card, a.bitmaps, frameMin, frameMax, hover);
  if (golden) {
    // A golden ring inside the frame and a star in its top corner.
    dl->AddRect({frameMin.x + 1, frameMin.y + 1}, {frameMax.x - 1, frameMax.y - 1}, kGolden,
                kFrameRadius, 0, 2.5f);
    ui::drawIcon(dl, ui::Icon::Star, {frameMax.x - 15, frameMin.y + 3}, 12, kGolden);
  }
  if (hit.hovered) cardTooltip(card, min, {min.x + kBoardThumbW, min.y + kBoardThumbH});
}

}  // namespace

std::string initialOf(const std::string& name) {
  // The cut is made by bytes, so the sequence's length is needed: a name starting with "É" must
  // keep two bytes, as one alone would be broken UTF-8.
  return name.empty() ? "?" : name.substr(0, utf8SequenceLength(name, 0));
}

void statsPanel(const char* id, const std::string& title, const std::string& subtitle,
                const std::function<void()>& body, float minHeight) {
  const ui::Theme& th = ui::currentTheme();
  const ui::PanelLook look{
      .padding = {16, 18, 18, 18}, .gap = 12, .radius = 10, .minHeight = minHeight};
  ui::panelBox(id, look, [&] {
    // The title is measured before the header row opens, because its height helps set the row's
    // height and its width limits the subtitle.
    float titleH = 0;
    float titleW = 0;
    {
      ui::FontScope font(ui::FontRole::PageTitle);
      titleH = ImGui::GetTextLineHeight();
      titleW = ui::textWidth(title);
    }
    {
      ui::Row header(std::max(titleH, ui::kSectionBarHeight));
      header.next(ui::kSectionBarHeight);
      ui::sectionBar();
      {
        ui::FontScope font(ui::FontRole::PageTitle);
        header.next(titleH, 9);
        ui::text(title, th.Text);
      }
      if (!subtitle.empty()) {
        ui::FontScope font(ui::FontRole::Caption);
        // What is left after the bar, the 9 before the title, the title and 16 of air. If the bar
        // were 4 wide, a header of 400 with a title of 120 would leave 400 - 4 - 9 - 120 - 16 =
        // 251.
        const float room = header.width() - ui::kSectionBarWidth - 9 - titleW - 16;
        // A short subtitle takes its own width and a long one is cut at the room left. The inner
        // max keeps the upper bound from going below 0, which std::clamp does not allow.
        const float w = std::clamp(ui::textWidth(subtitle), 0.0f, std::max(0.0f, room));
        header.nextRight({w, ImGui::GetTextLineHeight()});
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ui::textEllipsis(p, p.x + w, subtitle, th.TextMuted);
        ImGui::Dummy({w, ImGui::GetTextLineHeight()});
      }
    }
    // Calling an empty std::function would throw, so a panel without a body draws just its header.
    if (body) body();
  });
}

namespace {

// A square tile `size` big at the cursor: the art of `artID` when the bitmap store has it (asked
// for here), else gradient `grad` with the first character of `name`.
void artOrInitialTile(App& a, float size, const std::string& artID, int grad,
                      const std::string& name) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  ImGui::Dummy({size, size});
  const ImVec2 max{min.x + size, min.y + size};
  const float radius = 0.24f * size;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (a.bitmaps != nullptr && !artID.empty()) {
    if (std::optional<Bitmap> art = a.bitmaps->get(artID)) {
      ui::imageCover(dl, art->texture,
                     {static_cast<float>(art->width), static_cast<float>(art->height)}, min, max,
                     radius);
      return;
    }
  }
  const palette::TileGradient& g = heroTileGradient(grad);
  diagonalGradient(dl, min, max, radius, g.from, g.to);
  const std::string letter = initialOf(name);
  ImFont* font = ui::font(ui::FontRole::Title);
  const float px = 0.42f * size;
  const ImVec2 ts = font->CalcTextSizeA(px, FLT_MAX, 0, letter.c_str());
  dl->AddText(font, px, {min.x + (size - ts.x) / 2, min.y + (size - ts.y) / 2}, kWhite,
              letter.c_str());
}

}  // namespace

void statHeroFace(App& a, float size, const HeroStat& hero) {
  artOrInitialTile(a, size, hero.id, hero.grad, hero.name);
}

void statBoardFace(App& a, float size, HistoryKind kind, const BoardStat& row) {
  if (kind != HistoryKind::Tribe) {
    artOrInitialTile(a, size, row.iconID, heroGradIndex(row.key), row.name);
    return;
  }
  const ImVec2 min = ImGui::GetCursorScreenPos();
  ImGui::Dummy({size, size});
  const ImVec2 max{min.x + size, min.y + size};
  const float radius = 0.24f * size;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ui::Color color = colorOf(raceByKey(row.key).color);
  dl->AddRectFilled(min, max, (color & ~IM_COL32_A_MASK) | IM_COL32(0, 0, 0, 46), radius);
  dl->AddRect(min, max, (color & ~IM_COL32_A_MASK) | IM_COL32(0, 0, 0, 110), radius);
  dl->AddCircleFilled({min.x + size / 2, min.y + size / 2}, size * 0.18f, color);
}

void historyNameCell(App& a, const HistoryTarget& target, float rowHeight, float faceSize,
                     const std::function<void()>& face) {
  const ui::Theme& th = ui::currentTheme();
  const ImVec2 cell = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // The hover fill reaches the cell's edges.
  const ImVec2 min{cell.x - 6, cell.y + (rowHeight - faceSize) / 2 - 2};
  const ImVec2 max{cell.x + width + 6, min.y + faceSize + 4};
  ImGui::SetCursorScreenPos(min);
  ImGui::PushID(target.key.c_str());
  const char* prefix = target.kind == HistoryKind::Hero   ? "hero-history-"
                       : target.kind == HistoryKind::Comp ? "comp-history-"
                                                          : "tribe-history-";
  const ui::Hit hit =
      ui::hitArea("##history", {max.x - min.x, max.y - min.y}, {prefix, target.key});
  ImGui::PopID();
  if (hit.hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::GetWindowDrawList()->AddRectFilled(min, max, th.SurfaceHover, 8);
  }
  ui::tooltipBelow(target.tooltip);
  if (hit.clicked) {
    a.statsPage.historyKind = target.kind;
    a.statsPage.historyKey = target.key;
    a.statsPage.historyOpen = true;
  }
  ImGui::SetCursorScreenPos({cell.x, cell.y + (rowHeight - faceSize) / 2});
  face();
  ui::FontScope font(ui::FontRole::Body);
  const float x = cell.x + faceSize + 10;
  const float h = ImGui::GetTextLineHeight();
  ui::textEllipsis({x, cell.y + (rowHeight - h) / 2}, cell.x + width, target.name,
                   hit.hovered ? palette::kGold.now() : th.Text);
  ImGui::SetCursorScreenPos(cell);
  ImGui::Dummy({width, rowHeight});
}

void placeBadge(int place, float size, ui::FontRole font, float radius) {
  const palette::PlaceBadge& c = placeBadgeColors(place);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  ImGui::Dummy({size, size});
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, {min.x + size, min.y + size}, c.background.now(), radius);
  ui::FontScope scope(font);
  const std::string text = std::to_string(place);
  const ImVec2 ts = ImGui::CalcTextSize(text.c_str());
  dl->AddText({min.x + (size - ts.x) / 2, min.y + (size - ts.y) / 2}, c.number.now(), text.c_str());
}

void tribeChips(const std::vector<std::string>& tribes, ui::Color background) {
  const ui::Theme& th = ui::currentTheme();
  const std::string language = locales::currentLanguage();
  const float h = chipHeight();
  ui::Flow flow(6, 6);
  for (const std::string& key : tribes) {
    const RaceMeta race = raceByKey(key);
    const std::string label = race.label(language);
    const float w = chipWidth(label);
    flow.next({w, h});
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImGui::Dummy({w, h});
    const ImVec2 max{min.x + w, min.y + h};
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(min, max, background, h / 2);
    dl->AddRect(min, max, th.Border, h / 2);
    dl->AddCircleFilled({min.x + kChipPadX + kChipDot / 2, min.y + h / 2}, kChipDot / 2,
                        colorOf(race.color));
    ui::FontScope font(ui::FontRole::Caption);
    dl->AddText({min.x + kChipPadX + kChipDot + kChipGap, min.y + kChipPadY}, th.Text,
                label.c_str());
  }
}

float tribeChipsHeight(const std::vector<std::string>& tribes, float width) {
  const std::string language = locales::currentLanguage();
  std::vector<float> widths;
  widths.reserve(tribes.size());
  for (const std::string& key : tribes) widths.push_back(chipWidth(raceByKey(key).label(language)));
  return ui::flowHeight(widths, chipHeight(), width, 6, 6);
}

std::string matchModeLabel(MatchMode mode) {
  switch (mode) {
    case MatchMode::Friendly:
      return msg::ModeFriendly();
    case MatchMode::Duos:
      return msg::ModeDuosQueue();
    case MatchMode::Solo:
      break;
  }
  return msg::ModeSoloQueue();
}

float matchModeColWidth() {
  ui::FontScope font(ui::FontRole::Caption);
  return std::max({ui::textWidth(msg::ModeFriendly()), ui::textWidth(msg::ModeDuosQueue()),
                   ui::textWidth(msg::ModeSoloQueue())}) +
         2;
}

std::optional<int> pager(const char* id, int page, int pages) {
  if (pages < 2) return std::nullopt;
  const ui::Theme& th = ui::currentTheme();
  // ImGui does not show what follows "##" but counts it in the id, so two pagers in one window
  // keep separate buttons under the same labels.
  const std::string prev = absl::StrCat(msg::PrevPage(), "##", id);
  const std::string next = absl::StrCat(msg::NextPage(), "##", id);
  // Pages count from 0 in the code and from 1 on screen: page 0 of 3 reads as 1 of 3, has no way
  // back, and its Next returns 1.
  const std::string info = msg::PageInfo(page + 1, pages);
  float infoW = 0;
  {
    ui::FontScope font(ui::FontRole::Small);
    infoW = ui::textWidth(info);
  }
  const float total = ui::buttonWidth(prev.c_str()) + 8 + infoW + 8 + ui::buttonWidth(next.c_str());
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float avail = ImGui::GetContentRegionAvail().x;
  std::optional<int> to;
  // Right-aligned by the total measured above; a pager wider than the region starts at the left
  // edge instead of before it.
  ImGui::SetCursorScreenPos({start.x + std::max(0.0f, avail - total), start.y});
  ImGui::BeginGroup();
  if (ui::plainButton(prev.c_str(), page > 0)) to = page - 1;
  const float rowH = ImGui::GetItemRectSize().y;
  ImGui::SameLine(0, 8);
  {
    ui::FontScope font(ui::FontRole::Small);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy({infoW, rowH});
    ImGui::GetWindowDrawList()->AddText({p.x, p.y + (rowH - ImGui::GetTextLineHeight()) / 2},
                                        th.TextMuted, info.c_str());
  }
  ImGui::SameLine(0, 8);
  if (ui::plainButton(next.c_str(), page + 1 < pages)) to = page + 1;
  ImGui::EndGroup();
  return to;
}

void finalBoard(App& a, const RecentMatch& match) {
  const ui::Theme& th = ui::currentTheme();
  {
    ui::FontScope font(ui::FontRole::Caption);
    ui::text(msg::FinalBoardTitle(), th.TextMuted);
  }
  if (match.boardIDs.empty()) {
    ui::FontScope font(ui::FontRole::Small);
    ui::wrappedText(msg::FinalBoardEmpty(), th.TextMuted);
    return;
  }
  ui::Flow flow(kBoardGap, kBoardGap);
  for (size_t i = 0; i < match.boardIDs.size(); ++i) {
    flow.next({kBoardThumbW, kBoardThumbH});
    ImGui::PushID(static_cast<int>(i));
    boardThumb(a, match.boardIDs[i], ImGui::GetCursorScreenPos());
    ImGui::PopID();
  }
}

float finalBoardHeight(const RecentMatch& match, float width) {
  float title = 0;
  {
    ui::FontScope font(ui::FontRole::Caption);
    title = ImGui::GetTextLineHeight() + kBoardTitleGap;
  }
  if (match.boardIDs.empty()) {
    ui::FontScope font(ui::FontRole::Small);
    return title + ImGui::CalcTextSize(msg::FinalBoardEmpty().c_str(), nullptr, false, width).y;
  }
  const std::vector<float> widths(match.boardIDs.size(), kBoardThumbW);
  return title + ui::flowHeight(widths, kBoardThumbH, width, kBoardGap, kBoardGap);
}

void toggleFinalBoard(App& a, const RecentMatch& match, bool clicked, bool focused, bool keyboard) {
  absl::Time& open = a.statsPage.expandedMatch;
  const bool isOpen = open == match.start;
  const bool key = keyboard && focused &&
                   (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
                    ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Space)));
  if (clicked || key) {
    open = isOpen ? absl::InfinitePast() : match.start;
  } else if (keyboard && isOpen && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
    open = absl::InfinitePast();
  }
}

}  // namespace mirkle

#include "pages/compendium_page.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/data_ops.h"
#include "app/pool_ops.h"
#include "app/tavern_theme.h"
#include "compendium/toolbar_fit.h"
#include "locales/catalog.h"
#include "locales/catalog_gen.h"
#include "pages/card_detail.h"
#include "pages/card_frame.h"
#include "pages/state_panels.h"
#include "ui/animation.h"
#include "ui/fonts.h"
#include "ui/glide.h"
#include "ui/hit_area.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/toolbar.h"
#include "ui/virtual_list.h"
#include "ui/widgets.h"

namespace mirkle {
namespace {

// Grid geometry.
constexpr float kFrameHeight = 156;
constexpr float kGap = 12;
constexpr float kGridTop = 12, kGridRight = 28, kGridBottom = 16, kGridLeft = 28;
constexpr float kCellInnerGap = 3;
constexpr float kNameRowHeight = 18;
constexpr float kDot = 5, kDotGap = 4;
constexpr float kCellHeight = kFrameHeight + kCellInnerGap + kNameRowHeight + kCellInnerGap + kDot;
constexpr float kHeaderHeight = 22;
constexpr float kHeaderSpaceAbove = 20;
constexpr float kSearchWidth = 170;
constexpr float kSearchMinWidth = 120;
constexpr float kLineGap = 8;  // between the toolbar's lines
// Cards glide to their new places after a filter change; under a quarter point they are there.
constexpr ui::SpringMotion kGlideSpring{.duration = 0.38f, .bounce = 0.1f, .precision = 0.25f};

void emptyResultPanel(App& a) {
  const std::string& view = a.compendiumPage.filter.view;
  const std::string kind = view == "heroes"   ? msg::KindHeroes()
                           : view == "spells" ? msg::KindSpells()
                                              : msg::KindMinions();
  statePanel("##empty", msg::CompendiumEmptyTitle(kind), [&] {
    smallText(view == "heroes"   ? msg::EmptyHintHeroes()
              : view == "spells" ? msg::EmptyHintTier()
                                 : msg::EmptyHintTierTribe(),
              ui::currentTheme().TextMuted);
    if (hasActiveFilter(a.compendiumPage.filter, a.compendiumPage.search) &&
        ui::linkButton(msg::ResetFilters().c_str())) {
      resetFilters(a);
    }
  });
}

// --- Toolbar -------------------------------------------------------------------------------

const std::array<std::string, 3> kViewValues = {"minions", "spells", "heroes"};
const std::array<std::string, 2> kModeValues = {"solo", "duos"};

// The toolbar's texts and widths for one pool and language.
CompendiumToolbar makeToolbar(const CardLists& cards, const std::string& language) {
  CompendiumToolbar t;
  t.viewLabels = {msg::ViewMinions(), msg::ViewSpells(), msg::ViewHeroes()};
  t.tierLabels = tierSelectLabels(language);
  for (const ColorSelectOption& o : raceSelectOptions(availableRaces(cards.pool), language)) {
    t.raceLabels.push_back(o.label);
    t.raceValues.push_back(o.value);
    t.raceColors.push_back(colorOf(o.color));
  }
  const std::vector<MechanicMeta> mechanics = availableMechanics(cards.pool);
  t.mechanicLabels = mechanicSelectLabels(mechanics, language);
  t.mechanicValues = {""};
  for (const MechanicMeta& m : mechanics) t.mechanicValues.emplace_back(m.key);
  t.modeLabels = {msg::ModeSolo(), msg::ModeDuos()};
  t.reset = msg::Reset();
  t.searchHint = msg::CompendiumSearch();
  t.viewW = ui::selectWidth(t.viewLabels);
  t.tierW = ui::selectWidth(t.tierLabels);
  t.raceW = ui::colorSelectWidth(t.raceLabels);
  t.mechanicW = ui::selectWidth(t.mechanicLabels);
  t.modeW = ui::selectWidth(t.modeLabels);
  ui::FontScope font(ui::FontRole::Body);
  t.resetW = ui::textWidth(t.reset);
  return t;
}

const CompendiumToolbar& toolbarTexts(App& a) {
  const std::string language = locales::currentLanguage();
  return a.compendiumPage.toolbar.get({a.cardsVersion, language},
                                      [&] { return makeToolbar(a.cards, language); });
}

void setView(App& a, const std::string& view) {
  const FilterState& f = a.compendiumPage.filter;
  setFilters(a, view, f.mode, f.tier, f.race, f.mechanic);
}

// One control of the toolbar, at the place the layout gave it.
void toolbarControl(App& a, const CompendiumToolbar& t, const PlacedControl& p) {
  CompendiumPageState& c = a.compendiumPage;
  const FilterState f = c.filter;
  switch (p.control) {
    case ToolbarControl::View: {
      int sel = ui::indexOf(kViewValues, f.view);
      if (ui::select("##view", t.viewLabels, &sel, p.width)) {
        setView(a, kViewValues[static_cast<size_t>(sel)]);
      }
      break;
    }
    case ToolbarControl::Tier: {
      int tier = f.tier >= 1 && f.tier <= 7 ? f.tier : 0;
      if (ui::select("##tier", t.tierLabels, &tier, p.width)) {
        setFilters(a, f.view, f.mode, tier, f.race, f.mechanic);
      }
      break;
    }
    case ToolbarControl::Race: {
      int race = ui::indexOf(t.raceValues, f.race);
      if (ui::colorSelect("##tribe", t.raceLabels, t.raceColors, &race, p.width)) {
        setFilters(a, f.view, f.mode, f.tier, t.raceValues[static_cast<size_t>(race)], f.mechanic);
      }
      break;
    }
    case ToolbarControl::Mechanic: {
      int mechanic = ui::indexOf(t.mechanicValues, f.mechanic);
      if (ui::select("##keyword", t.mechanicLabels, &mechanic, p.width)) {
        setFilters(a, f.view, f.mode, f.tier, f.race,
                   t.mechanicValues[static_cast<size_t>(mechanic)]);
      }
      break;
    }
    case ToolbarControl::Mode: {
      int mode = ui::indexOf(kModeValues, f.mode);
      if (ui::select("##mode", t.modeLabels, &mode, p.width)) {
        setFilters(a, f.view, kModeValues[static_cast<size_t>(mode)], f.tier, f.race, f.mechanic);
      }
      break;
    }
    case ToolbarControl::Reset:
      if (ui::linkButton((t.reset + "##reset").c_str())) resetFilters(a);
      break;
    case ToolbarControl::Search:
      if (ui::searchField("##search", t.searchHint.c_str(), &c.search, p.width)) {
        coverText(a, c.search);
      }
      break;
  }
}

// Every control of the view, on as many lines as the width needs (layoutCompendiumToolbar).
void compendiumToolbar(App& a) {
  CompendiumPageState& c = a.compendiumPage;
  const CompendiumToolbar& t = toolbarTexts(a);
  ui::Column bar({.padding = ui::Insets::symmetric(28, 10), .gap = 6});
  const float width = bar.contentWidth();
  const CompendiumToolbarLayout layout =
      layoutCompendiumToolbar({.view = t.viewW,
                               .tier = t.tierW,
                               .race = t.raceW,
                               .mechanic = t.mechanicW,
                               .mode = t.modeW,
                               .reset = t.resetW,
                               .search = kSearchWidth,
                               .searchMin = kSearchMinWidth},
                              c.filter.view, hasActiveFilter(c.filter, c.search), width);
  const float height = ImGui::GetFrameHeight();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  auto lineY = [&](int line) { return origin.y + static_cast<float>(line) * (height + kLineGap); };
  if (layout.dividerX >= 0) {
    ImGui::SetCursorScreenPos({origin.x + layout.dividerX, origin.y + (height - 16) / 2});
    ui::verticalDivider(16);
  }
  for (const PlacedControl& p : layout.controls) {
    ImGui::SetCursorScreenPos({origin.x + p.x, lineY(p.line)});
    toolbarControl(a, t, p);
  }
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy({width, lineY(layout.lines - 1) + height - origin.y});
}

// --- Grid ----------------------------------------------------------------------------------

// A minion's attack and health at the right end of its name row; returns their width.
float attackAndHealth(ImDrawList* dl, const Minion& minion, float right, float rowY) {
  ui::FontScope mono(ui::FontRole::MonoCaption);
  const std::string attack = std::to_string(minion.Attack);
  const std::string health = std::to_string(minion.Health);
  const float width = ui::textWidth(attack + "/" + health);
  float x = right - width;
  const float y = rowY + (kNameRowHeight - ImGui::GetTextLineHeight()) / 2;
  dl->AddText({x, y}, palette::kAttack.now(), attack.c_str());
  x += ui::textWidth(attack);
  dl->AddText({x, y}, ui::currentTheme().TextMuted, "/");
  x += ui::textWidth("/");
  dl->AddText({x, y}, palette::kHealth.now(), health.c_str());
  return width;
}

// One card at `place` (relative to the scrolled content at `origin`), gliding there from where
// it was drawn before when `reflow` allows.
void cardCell(BitmapStore* bitmaps, const CardRef& card, ImVec2 origin, ImVec2 place, float width,
              bool reflow) {
  const ui::Theme& th = ui::currentTheme();
  ImGui::PushID(card.id.data(), card.id.data() + card.id.size());
  // The place is known before the button exists: its id keys the glide.
  const ImVec2 at = ui::glide(ImGui::GetID("##cell"), place, reflow, kGlideSpring);
  const ImVec2 min{origin.x + at.x, origin.y + at.y};
  ImGui::SetCursorScreenPos(min);
  const ui::Hit hit = ui::hitArea("##cell", {width, kCellHeight}, {"card:", card.id});
  ImGui::PopID();
  const CardHover hover = cardFrameHover(hit.id, hit.hovered);
  ImVec2 frameMin = min, frameMax{min.x + width, min.y + kFrameHeight};
  liftFrame(hover, frameMin, frameMax);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  drawCardFrame(dl, card, bitmaps, frameMin, frameMax, hover);

  // Name, then attack and health for a minion; lifted with the frame.
  const float nameY = frameMax.y + kCellInnerGap;
  const float statsW = card.minion ? attackAndHealth(dl, *card.minion, min.x + width, nameY) : 0;
  {
    ui::FontScope font(ui::FontRole::Small);
    const float y = nameY + (kNameRowHeight - ImGui::GetTextLineHeight()) / 2;
    const float right = min.x + width - (statsW > 0 ? statsW + 6 : 0);
    ui::textEllipsis({min.x, y}, right, card.name, th.Text);
  }
  float x = min.x;
  const float dotsY = nameY + kNameRowHeight + kCellInnerGap;
  for (ui::Color c : raceDots(card)) {
    dl->AddCircleFilled({x + kDot / 2, dotsY + kDot / 2}, kDot / 2, c);
    x += kDot + kDotGap;
  }
  if (hit.hovered) cardTooltip(card, min, {min.x + width, min.y + kCellHeight});
}

void sectionHeader(std::string_view view, const CardListRow& row, ImVec2 min, float width,
                   bool first) {
  const ui::Theme& th = ui::currentTheme();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float top = min.y + (first ? 0 : kHeaderSpaceAbove);
  const float mid = top + kHeaderHeight / 2;
  ImGui::SetCursorScreenPos({min.x, mid - ui::kSectionBarHeight / 2});
  ui::sectionBar();
  float x = min.x + ui::kSectionBarWidth + 10;
  ui::drawIcon(dl, ui::Icon::Star, {x, mid - 7.5f}, 15, palette::kGold.now());
  x += 15 + 10;
  {
    ui::FontScope font(ui::FontRole::SerifNumber);
    const std::string tier = std::to_string(row.tier);
    dl->AddText({x, mid - ImGui::GetTextLineHeight() / 2}, th.Text, tier.c_str());
    x += ui::textWidth(tier) + 10;
  }
  {
    ui::FontScope font(ui::FontRole::Small);
    const std::string count =
        view == "spells" ? msg::CountSpellsUnit(row.count) : msg::CountMinionsUnit(row.count);
    dl->AddText({x, mid - ImGui::GetTextLineHeight() / 2}, th.TextMuted, count.c_str());
    x += ui::textWidth(count) + 10;
  }
  dl->AddLine({x, mid}, {min.x + width, mid}, th.Border);
}

float rowHeight(const CardListRow& row, bool first) {
  if (row.header) return kHeaderHeight + (first ? 0 : kHeaderSpaceAbove) + kGap;
  return kCellHeight + kGap;
}

// The virtual grid: only the rows on screen are drawn.
void cardsGrid(App& a, const CompendiumLists& lists, int cols, bool reflow) {
  const std::vector<CardListRow>& rows = lists.rows;
  ui::virtualList(
      "##grid", rows.size(), {kGridTop, kGridRight, kGridBottom, kGridLeft},
      [&](size_t i) { return rowHeight(rows[i], i == 0); },
      [&](size_t i, ImVec2 origin, float y) {
        const float width = ImGui::GetWindowContentRegionMax().x -
                            ImGui::GetWindowContentRegionMin().x - kGridLeft - kGridRight;
        if (rows[i].header) {
          sectionHeader(a.compendiumPage.filter.view, rows[i], {origin.x + kGridLeft, origin.y + y},
                        width, i == 0);
          return;
        }
        const float cellW = std::max(
            (width - kGap * static_cast<float>(cols - 1)) / static_cast<float>(cols), 1.0f);
        for (size_t c = 0; c < rows[i].cards.size(); ++c) {
          const ImVec2 place{kGridLeft + static_cast<float>(c) * (cellW + kGap), y};
          cardCell(a.bitmaps, rows[i].cards[c], origin, place, cellW, reflow);
        }
      });
}

// The error that blocks the view shown, if any. An error of the spells or heroes blocks only
// that view: the toolbar stays, so the user can go back to the views that can be read.
const absl::Status* viewError(const CardLists& lists, std::string_view view) {
  if (view == "heroes" && !lists.heroErr.ok()) return &lists.heroErr;
  if (view == "spells" && !lists.spellErr.ok()) return &lists.spellErr;
  return nullptr;
}

void compendium(App& a, const DataStatus& status) {
  const CardLists& lists = a.cards;
  if (!lists.poolErr.ok()) return poolErrorPanel(a, lists.poolErr);
  compendiumToolbar(a);
  ui::divider();
  if (const absl::Status* err = viewError(lists, a.compendiumPage.filter.view)) {
    return poolErrorPanel(a, *err);
  }
  if (status.UpdateAvailable) updateBanner(a);
  const int cols = compendiumCols(ImGui::GetContentRegionAvail().x);
  const bool reflow = canAnimateReflow(ImGui::GetIO().DisplaySize.x, a.compendiumPage.gridWinW);
  const CompendiumLists& shown = compendiumLists(a, cols);
  if (shown.cards.empty()) return emptyResultPanel(a);
  cardsGrid(a, shown, cols, reflow);
}

}  // namespace

// The texts that this page draws itself come from the catalogue or the card data, so only the card
// detail in the tooltips adds characters.
std::string compendiumText() { return cardDetailText(); }

void compendiumPage(App& a) {
  pollDataStatus(a);
  const DataStatus status = dataStatus(a);
  if (packageStatePanel(a, status)) return;
  compendium(a, status);
}

}  // namespace mirkle

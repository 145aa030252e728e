/*
 * Draws the card browser: a filter toolbar above a virtual grid of cards. cardsPage first lets a
 * state card replace the page, then compendium handles read errors, draws the toolbar, refreshes
 * the lists and draws the rows. The toolbar writes through setFilters and resetFilters into the
 * shared app state, and the grid reads the rows that updateCompendiumLists prepares from it, so
 * the refresh has to come between the two. Card positions are kept relative to the scrolled
 * content, which lets cards glide after a filter change without reacting to scrolling.
 */
#include "pages/compendium_page.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/data_ops.h"
#include "app/pool_ops.h"
#include "locales/catalog.h"
#include "locales/catalog_gen.h"
#include "pages/card_detail.h"
#include "pages/card_frame.h"
#include "pages/card_states.h"
#include "ui/animation.h"
#include "ui/fonts.h"
#include "ui/glide.h"
#include "ui/icons.h"
#include "ui/item_registry.h"
#include "ui/layout.h"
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
// 156 + 3 + 18 + 3 + 5 = 185: frame, name row and tribe dots with their gaps. cardCell places its
// parts by the same constants, and rowHeight relies on the sum.
constexpr float kCellHeight = kFrameHeight + kCellInnerGap + kNameRowHeight + kCellInnerGap + kDot;
constexpr float kHeaderHeight = 22;
constexpr float kHeaderSpaceAbove = 20;
constexpr float kSearchWidth = 170;
constexpr float kSearchMinWidth = 120;
// Cards glide to their new places after a filter change; under a quarter point they are there.
constexpr ui::SpringMotion kGlideSpring{.duration = 0.38f, .bounce = 0.1f, .precision = 0.25f};

constexpr ThemedColor kAttack{ui::rgb(0xb45309), ui::rgb(0xfbbf24)};
constexpr ThemedColor kHealth{ui::rgb(0xdc2626), ui::rgb(0xf87171)};

void emptyResultCard(app& a) {
  // Any view other than heroes and spells counts as minions, here and in the toolbar.
  const std::string& view = a.filters.view;
  const std::string kind = view == "heroes"   ? msg::KindHeroes()
                           : view == "spells" ? msg::KindSpells()
                                              : msg::KindMinions();
  stateFrame("##empty", msg::CardsEmptyTitle(kind), [&] {
    smallText(view == "heroes"   ? msg::EmptyHintHeroes()
              : view == "spells" ? msg::EmptyHintTier()
                                 : msg::EmptyHintTierTribe(),
              ui::currentTheme().TextMuted);
    // The filter test comes first, so the link is not even drawn when there is nothing to reset.
    if (hasActiveFilter(a.filters, a.search) && ui::linkButton(msg::ResetFilters().c_str())) {
      resetFilters(a);
    }
  });
}

// --- Toolbar -------------------------------------------------------------------------------

template <typename T>
int indexOf(const std::vector<T>& values, const T& v) {
  // An unknown value selects the first entry, which keeps the index valid for the select controls.
  // The lists passed in must not be empty where the result is used to index them.
  auto it = std::find(values.begin(), values.end(), v);
  return it == values.end() ? 0 : static_cast<int>(it - values.begin());
}

// The toolbar's texts and widths, made again only for a new pool or language.
const compendiumToolbar& toolbarOptions(app& a) {
  compendiumToolbar& t = a.compendium.toolbar;
  const std::string language = locales::currentLanguage();
  // The tribes and keywords offered come from the pool and the labels from the language, so a
  // change of either makes the cache stale. The filters play no part in it.
  if (t.cardsVersion == a.cardsVersion && t.language == language) return t;
  // Starts from an empty object, because the tribe lists are filled by appending and would
  // otherwise grow with each rebuild.
  t = compendiumToolbar{};
  t.cardsVersion = a.cardsVersion;
  t.language = language;
  t.viewLabels = {msg::ViewMinions(), msg::ViewSpells(), msg::ViewHeroes()};
  t.tierLabels = tierSelectLabels(language);
  for (const colorSelectOption& o : raceSelectOptions(availableRaces(a.cards.pool), language)) {
    t.raceLabels.push_back(o.label);
    t.raceValues.push_back(o.value);
    t.raceColors.push_back(colorOf(o.color));
  }
  const std::vector<mechanicMeta> mechanics = availableMechanics(a.cards.pool);
  t.mechanicLabels = mechanicSelectLabels(mechanics, language);
  // The select hands back an index into the labels that is then used on the values, so both lists
  // must run in parallel. The empty value at index 0 is the choice without a keyword.
  t.mechanicValues = {""};
  for (const mechanicMeta& m : mechanics) t.mechanicValues.emplace_back(m.key);
  t.modeLabels = {msg::ModeSolo(), msg::ModeDuos()};
  t.reset = msg::Reset();
  t.searchHint = msg::SearchCards();
  t.viewW = ui::selectWidth(t.viewLabels);
  t.tierW = ui::selectWidth(t.tierLabels);
  t.raceW = ui::colorSelectWidth(t.raceLabels);
  t.mechanicW = ui::selectWidth(t.mechanicLabels);
  t.modeW = ui::selectWidth(t.modeLabels);
  // The reset link's width is measured in the body font; the scope lasts until the function
  // returns.
  ui::FontScope font(ui::FontRole::Body);
  t.resetW = ui::textWidth(t.reset);
  return t;
}

void cardsToolbar(app& a) {
  // A copy: when one control changes the filters, the controls after it still go by the values the
  // frame began with, so the layout worked out below stays true for the whole row.
  const filterState f = a.filters;
  const compendiumToolbar& t = toolbarOptions(a);
  const std::vector<std::string> viewValues = {"minions", "spells", "heroes"};
  const std::vector<std::string> modeValues = {"solo", "duos"};

  // What fits beside the view select and the search field, in the order controls give way.
  const float sidebar = a.sidebarCollapsed ? 0 : kExpandedSidebarWidth;
  // 56 is the bar's padding of 28 on both sides. The search field is counted at its full width
  // here, although it may shrink later, so optional controls give way before the field does.
  float free = ImGui::GetIO().DisplaySize.x - sidebar - 56 - (1 + t.viewW + kSearchWidth + 18);
  const bool minions = f.view != "spells" && f.view != "heroes";
  const bool showTier = f.view != "heroes";
  if (showTier) free -= 6 + t.tierW;
  if (minions) free -= 6 + t.raceW;
  // The remaining width is handed out in the order reset, keyword, mode, though they are drawn
  // with reset last. With 100 points free and widths of 40, 90 and 45, reset leaves 54, the
  // keyword select needs 96 and is dropped, and the mode select needs 51 and still fits.
  const bool showReset = hasActiveFilter(f, a.search) && free >= 6 + t.resetW;
  if (showReset) free -= 6 + t.resetW;
  const bool showMechanic = minions && free >= 6 + t.mechanicW;
  if (showMechanic) free -= 6 + t.mechanicW;
  const bool showMode = 6 + t.modeW <= free;

  ui::Column bar({.padding = ui::Insets::symmetric(28, 10), .gap = 6});
  const float height = ImGui::GetFrameHeight();
  const float rowStartX = ImGui::GetCursorScreenPos().x;
  bool searchOnItsOwnLine = false;
  {
    ui::Row row(height);
    int sel = indexOf(viewValues, f.view);
    row.next(height);
    if (ui::select("##view", t.viewLabels, &sel, t.viewW)) {
      setFilters(a, viewValues[static_cast<size_t>(sel)], f.mode, f.tier, f.race, f.mechanic);
    }
    row.next(16, 6);
    ui::verticalDivider(16);
    if (showTier) {
      row.next(height, 6);
      // A tier outside 1 to 7 is shown as entry 0. The index doubles as the tier number, so the
      // labels need the entry for all tiers first and then the tiers in order.
      int tier = f.tier >= 1 && f.tier <= 7 ? f.tier : 0;
      if (ui::select("##tier", t.tierLabels, &tier, t.tierW)) {
        setFilters(a, f.view, f.mode, tier, f.race, f.mechanic);
      }
    }
    if (minions) {
      row.next(height, 6);
      int race = indexOf(t.raceValues, f.race);
      if (ui::colorSelect("##tribe", t.raceLabels, t.raceColors, &race, t.raceW)) {
        setFilters(a, f.view, f.mode, f.tier, t.raceValues[static_cast<size_t>(race)], f.mechanic);
      }
    }
    if (showMechanic) {
      row.next(height, 6);
      int mechanic = indexOf(t.mechanicValues, f.mechanic);
      if (ui::select("##keyword", t.mechanicLabels, &mechanic, t.mechanicW)) {
        setFilters(a, f.view, f.mode, f.tier, f.race,
                   t.mechanicValues[static_cast<size_t>(mechanic)]);
      }
    }
    if (showMode) {
      row.next(height, 6);
      int mode = indexOf(modeValues, f.mode);
      if (ui::select("##mode", t.modeLabels, &mode, t.modeW)) {
        setFilters(a, f.view, modeValues[static_cast<size_t>(mode)], f.tier, f.race, f.mechanic);
      }
    }
    if (showReset) {
      row.next(height, 6);
      // The part after ## is not displayed; it gives the link an id of its own beside its
      // translated text.
      if (ui::linkButton((t.reset + "##reset").c_str())) resetFilters(a);
    }
    // The search field keeps at least its narrowest width; where that does not fit beside
    // the controls it wraps to a line of its own.
    const float room = row.width() - (ImGui::GetItemRectMax().x - rowStartX) - 6;
    // The room is measured from the right edge of the last item submitted, so no other item may
    // come between the controls and this test. With 150 points left the field is 150 wide, with
    // 300 it stops at 170, and with 119 it wraps.
    if (room >= kSearchMinWidth) {
      const float width = std::min(kSearchWidth, room);
      row.nextRight({width, height});
      if (ui::searchField("##search", t.searchHint.c_str(), &a.search, width))
        coverText(a, a.search);
    } else {
      searchOnItsOwnLine = true;
    }
  }
  // The row above has to be closed before a second one opens, hence the flag instead of drawing
  // the field in the else branch. Both places use the same id, and only one of them runs in a
  // frame.
  if (searchOnItsOwnLine) {
    ui::Row row(height);
    row.next(height);
    if (ui::searchField("##search", t.searchHint.c_str(), &a.search, kSearchWidth)) {
      coverText(a, a.search);
    }
  }
}

// --- Grid ----------------------------------------------------------------------------------

// One card at `place` (relative to the scrolled content at `origin`), gliding there from where
// it was drawn before when `reflow` allows.
void cardCell(app& a, const cardRef& card, ImVec2 origin, ImVec2 place, float width, bool reflow) {
  const ui::Theme& th = ui::currentTheme();
  // The begin and end pointers bound the hash to the id's own characters, so it need not end in a
  // null.
  ImGui::PushID(card.id.data(), card.id.data() + card.id.size());
  // Taken while the card's id is still pushed, so it is unique to the card. It keys both the glide
  // and the hover animation, which therefore follow the card when it moves to another row or
  // column.
  const ImGuiID id = ImGui::GetID("##cell");
  // The glide works on the place within the content and the scroll origin is added afterwards;
  // with screen positions, scrolling would look like a move and set the cards gliding.
  const ImVec2 at = ui::glide(id, place, reflow, kGlideSpring);
  const ImVec2 min{origin.x + at.x, origin.y + at.y};
  ImGui::SetCursorScreenPos(min);
  ImGui::InvisibleButton("##cell", {width, kCellHeight});
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  if (ui::itemRegistryEnabled()) {
    ui::noteItem(std::string("card:").append(card.id), ImGui::GetItemRectMin(),
                 ImGui::GetItemRectMax());
  }
  const CardHover hover = cardFrameHover(id, hovered);
  // Only the drawn frame is lifted. The button keeps the resting rectangle, so the lift cannot
  // carry the hit area away from under the pointer and make the hover flicker.
  ImVec2 frameMin = min, frameMax{min.x + width, min.y + kFrameHeight};
  liftFrame(hover, frameMin, frameMax);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  drawCardFrame(dl, card, a.bitmaps, frameMin, frameMax, hover);

  // Name, then attack and health for a minion; lifted with the frame.
  const float nameY = frameMax.y + kCellInnerGap;
  // Stays 0 for spells and heroes, which gives their names the full width of the cell.
  float statsW = 0;
  if (card.minion) {
    ui::FontScope mono(ui::FontRole::MonoCaption);
    const std::string attack = std::to_string(card.minion->Attack);
    const std::string health = std::to_string(card.minion->Health);
    // The whole text is measured first to align it to the right edge, then drawn in three pieces,
    // because the numbers and the slash have different colours.
    statsW = ui::textWidth(attack + "/" + health);
    float x = min.x + width - statsW;
    const float y = nameY + (kNameRowHeight - ImGui::GetTextLineHeight()) / 2;
    dl->AddText({x, y}, kAttack.now(), attack.c_str());
    x += ui::textWidth(attack);
    dl->AddText({x, y}, th.TextMuted, "/");
    x += ui::textWidth("/");
    dl->AddText({x, y}, kHealth.now(), health.c_str());
  }
  {
    ui::FontScope font(ui::FontRole::Small);
    const float y = nameY + (kNameRowHeight - ImGui::GetTextLineHeight()) / 2;
    // The name is cut 6 points before the stats, so a long one cannot run into them.
    const float right = min.x + width - (statsW > 0 ? statsW + 6 : 0);
    ui::textEllipsis({min.x, y}, right, card.name, th.Text);
  }
  // Each dot advances by 9 points, its diameter of 5 and a gap of 4.
  float x = min.x;
  const float dotsY = nameY + kNameRowHeight + kCellInnerGap;
  for (ui::Color c : raceDots(card)) {
    dl->AddCircleFilled({x + kDot / 2, dotsY + kDot / 2}, kDot / 2, c);
    x += kDot + kDotGap;
  }
  // The tooltip gets the resting rectangle of the whole cell, name and dots included, so it does
  // not move along with the lift.
  if (hovered) cardTooltip(card, min, {min.x + width, min.y + kCellHeight});
}

void sectionHeader(app& a, const cardListRow& row, ImVec2 min, float width, bool first) {
  const ui::Theme& th = ui::currentTheme();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The same `first` has to reach rowHeight, which reserves the space above only for later
  // headers; otherwise the header would leave its row.
  const float top = min.y + (first ? 0 : kHeaderSpaceAbove);
  const float mid = top + kHeaderHeight / 2;
  // sectionBar draws at the cursor, while the parts after it are painted at explicit positions
  // along x, centred on `mid`.
  ImGui::SetCursorScreenPos({min.x, mid - ui::kSectionBarHeight / 2});
  ui::sectionBar();
  float x = min.x + ui::kSectionBarWidth + 10;
  ui::drawIcon(dl, ui::Icon::Star, {x, mid - 7.5f}, 15, kFrameHovered.now());
  x += 15 + 10;
  {
    ui::FontScope font(ui::FontRole::SerifNumber);
    const std::string tier = std::to_string(row.tier);
    dl->AddText({x, mid - ImGui::GetTextLineHeight() / 2}, th.Text, tier.c_str());
    x += ui::textWidth(tier) + 10;
  }
  {
    ui::FontScope font(ui::FontRole::Small);
    const std::string count = a.filters.view == "spells" ? msg::CountSpellsUnit(row.count)
                                                         : msg::CountMinionsUnit(row.count);
    dl->AddText({x, mid - ImGui::GetTextLineHeight() / 2}, th.TextMuted, count.c_str());
    x += ui::textWidth(count) + 10;
  }
  // Fills what the tier and the count leave of the row, starting where the running x ended.
  dl->AddLine({x, mid}, {min.x + width, mid}, th.Border);
}

float rowHeight(const cardListRow& row, bool first) {
  // With the gap below included, the first header takes 34 points, later ones 54, and a row of
  // cards 197. The virtual list places rows by these heights, so they have to match what is drawn.
  if (row.header) return kHeaderHeight + (first ? 0 : kHeaderSpaceAbove) + kGap;
  return kCellHeight + kGap;
}

// The virtual grid: only the rows on screen are drawn.
void cardsGrid(app& a, int cols, bool reflow) {
  const std::vector<cardListRow>& rows = a.compendium.rows;
  ui::virtualList(
      "##grid", rows.size(), {kGridTop, kGridRight, kGridBottom, kGridLeft},
      [&](size_t i) { return rowHeight(rows[i], i == 0); },
      [&](size_t i, ImVec2 origin, float y) {
        // Computed inside the callback, where the current window is the list's own and its content
        // region already reflects a scrollbar.
        const float width = ImGui::GetWindowContentRegionMax().x -
                            ImGui::GetWindowContentRegionMin().x - kGridLeft - kGridRight;
        if (rows[i].header) {
          sectionHeader(a, rows[i], {origin.x + kGridLeft, origin.y + y}, width, i == 0);
          return;
        }
        // The gaps come off before the division: 1000 points and 6 columns give (1000 - 60) / 6,
        // about 156.7. The floor of 1 matters in a tiny window, since ImGui asserts on an
        // invisible button without width.
        const float cellW = std::max(
            (width - kGap * static_cast<float>(cols - 1)) / static_cast<float>(cols), 1.0f);
        // A row may hold fewer cards than there are columns; the cell width still follows the
        // column count, so such a row lines up at the left.
        for (size_t c = 0; c < rows[i].cards.size(); ++c) {
          const ImVec2 place{kGridLeft + static_cast<float>(c) * (cellW + kGap), y};
          cardCell(a, rows[i].cards[c], origin, place, cellW, reflow);
        }
      });
}

void compendium(app& a, const DataStatus& status) {
  const cardLists& lists = a.cards;
  // The pool error comes before the toolbar, because the toolbar's options are built from that
  // pool.
  if (!lists.poolErr.ok()) return poolErrorCard(a, lists.poolErr);
  // An error of the spells or heroes blocks only that view: the toolbar stays, so the user
  // can go back to the views that can be read.
  const absl::Status* viewErr = a.filters.view == "heroes" && !lists.heroErr.ok() ? &lists.heroErr
                                : a.filters.view == "spells" && !lists.spellErr.ok()
                                    ? &lists.spellErr
                                    : nullptr;

  cardsToolbar(a);
  ui::divider();
  // Held back until the toolbar is drawn, as that is where the user can leave the failing view.
  if (viewErr) return poolErrorCard(a, *viewErr);
  if (status.UpdateAvailable) updateBanner(a);
  const float windowW = ImGui::GetIO().DisplaySize.x;
  const int cols = compendiumCols(windowW, a.sidebarW, a.sidebarCollapsed);
  // Decided once per frame and passed to every drawn cell, so the cards of a frame either all may
  // glide or all jump.
  const bool reflow = canAnimateReflow(windowW, a.compendium.gridWinW);
  // Runs after the toolbar, so it sees the filters as the toolbar left them, and before the empty
  // test and the grid, which read its result.
  updateCompendiumLists(a, cols);
  if (a.compendium.cards.empty()) return emptyResultCard(a);
  cardsGrid(a, cols, reflow);
}

}  // namespace

// The texts that this page draws itself come from the catalogue or the card data, so only the card
// detail in the tooltips adds characters.
std::string compendiumText() { return cardDetailText(); }

// The status is read once and used for the whole frame, so the state card test and the update
// banner cannot disagree.
void cardsPage(app& a) {
  const DataStatus status = dataStatus(a);
  if (packageStateCard(a, status)) return;
  compendium(a, status);
}

}  // namespace mirkle

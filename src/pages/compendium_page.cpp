#include "pages/compendium_page.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include <imgui.h>

#include "absl/strings/str_replace.h"
#include "app/data_ops.h"
#include "app/pool_ops.h"
#include "compendium/card_text.h"
#include "data/byte_format.h"
#include "images/bitmap_store.h"
#include "locales/apperr.h"
#include "locales/catalog.h"
#include "locales/catalog_gen.h"
#include "ui/animation.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/item_registry.h"
#include "ui/layout.h"
#include "ui/widgets.h"

namespace mirkle {
namespace {

// Grid geometry.
constexpr float kFrameHeight = 156;
constexpr float kFrameRadius = 8;
constexpr float kGap = 12;
constexpr float kGridTop = 12, kGridRight = 28, kGridBottom = 16, kGridLeft = 28;
constexpr float kCellInnerGap = 3;
constexpr float kNameRowHeight = 18;
constexpr float kDot = 5, kDotGap = 4;
constexpr float kCellHeight = kFrameHeight + kCellInnerGap + kNameRowHeight + kCellInnerGap + kDot;
constexpr float kHeaderHeight = 22;
constexpr float kHeaderSpaceAbove = 20;
constexpr float kTooltipWidth = 272;
constexpr float kTooltipGap = 6;
constexpr float kSearchWidth = 170;
constexpr float kSearchMinWidth = 120;
constexpr absl::Duration kDownloadPoll = absl::Milliseconds(400);
constexpr char kStar[] = "★";

// Colours that carry meaning, light and dark.
struct Pair {
  ui::Color light, dark;
  ui::Color now() const { return ui::currentTheme().dark ? dark : light; }
};
constexpr Pair kFrameBorder{ui::rgb(0xddcba6), ui::rgb(0x4d4130)};
constexpr Pair kFrameHover{ui::rgb(0xb8860b), ui::rgb(0xd4af37)};
constexpr Pair kAttack{ui::rgb(0xb45309), ui::rgb(0xfbbf24)};
constexpr Pair kHealth{ui::rgb(0xdc2626), ui::rgb(0xf87171)};
constexpr Pair kLegendary{ui::rgb(0xb45309), ui::rgb(0xfbbf24)};
constexpr Pair kDuosOnly{ui::rgb(0x0369a1), ui::rgb(0x38bdf8)};
constexpr ui::Color kPill = ui::rgb(0x000000, 179);
constexpr ui::Color kPillIcon = ui::rgb(0xfcd34d);
constexpr ui::Color kNeutralDot = ui::rgb(0x8a8f98);

ui::Color toColor(rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// The frame every state card sits in: a scroll area with one titled card at most 640 wide.
void stateFrame(const char* id, const std::string& title, const std::function<void()>& body) {
  ImGui::BeginChild(id, {0, 0}, false, ImGuiWindowFlags_NoBackground);
  {
    ui::Column column({.maxWidth = 640,
                       .align = ui::Align::Center,
                       .padding = ui::Insets::symmetric(28, 24),
                       .gap = 0});
    ui::card(id, title, body);
  }
  ImGui::EndChild();
}

void smallText(const std::string& s, ui::Color color) {
  ui::FontScope font(ui::FontRole::Small);
  ui::wrappedText(s, color);
}

void downloadCTA(app& a, const DataStatus& status) {
  const ui::Theme& th = ui::currentTheme();
  stateFrame("##downloadCTA", msg::CardsDownloadTitle(), [&] {
    ui::Column column({.align = ui::Align::Center, .padding = {16, 0, 16, 0}, .gap = 10});
    ImGui::Dummy({32, 32});
    ui::drawIcon(ImGui::GetWindowDrawList(), ui::Icon::Data, ImGui::GetItemRectMin(), 32,
                 th.TextMuted);
    smallText(msg::CardsDownloadIntro(), th.TextMuted);
    if (status.State == kStateInvalid) smallText(msg::CardsCorrupted(), th.Danger);
    if (!status.LastError.empty()) smallText(msg::LastFailed(status.LastError), th.Danger);
    if (ui::primaryButton(msg::DownloadPackage().c_str())) startDownload(a);
    if (ui::plainButton(msg::GoDataPage().c_str())) a.router.push("/data");
  });
}

void downloadingCard(app& a, const DataStatus& status) {
  const ui::Theme& th = ui::currentTheme();
  stateFrame("##downloading", msg::CardsDownloadingTitle(), [&] {
    ui::Column column({.padding = {8, 0, 8, 0}, .gap = 8});
    const bool known = status.TotalBytes > 0;
    ui::progressBar("##progress", known ? static_cast<float>(status.ReceivedBytes) /
                                              static_cast<float>(status.TotalBytes)
                                        : -1.0f);
    smallText(known ? progressLabel(status.ReceivedBytes, status.TotalBytes)
                    : msg::DownloadedSize(formatBytes(status.ReceivedBytes)),
              th.TextMuted);
    if (ui::plainButton(msg::ViewDetailedProgress().c_str())) a.router.push("/data");
  });
}

void poolErrorCard(app& a, const absl::Status& err) {
  stateFrame("##poolError", msg::CardsPoolErrorTitle(), [&] {
    ui::wrappedText(locales::errText(err), ui::currentTheme().Text);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::currentTheme().Danger);
    if (ui::plainButton(msg::GoDataPage().c_str())) a.router.push("/data");
    ImGui::PopStyleColor();
  });
}

void updateBanner(app& a) {
  const ui::Theme& th = ui::currentTheme();
  ui::Column strip({.padding = {8, 28, 0, 28}, .gap = 0});
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float height = 34;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(start, {start.x + width, start.y + height}, th.Surface, 8);
  dl->AddRect(start, {start.x + width, start.y + height}, th.Border, 8);
  ui::Row row(height);
  {
    ui::FontScope font(ui::FontRole::Small);
    row.next(ImGui::GetTextLineHeight(), 10);
    ui::text(msg::UpdateAvailableBanner(), th.TextMuted);
  }
  const std::string label = msg::GoUpdate();
  row.nextRight({ui::textWidth(label) + 24 + 10, ImGui::GetTextLineHeight() + 10});
  if (ui::linkButton(label.c_str())) a.router.push("/data");
}

void emptyResultCard(app& a) {
  const std::string& view = a.filters.view;
  const std::string kind = view == "heroes"   ? msg::KindHeroes()
                           : view == "spells" ? msg::KindSpells()
                                              : msg::KindMinions();
  stateFrame("##empty", msg::CardsEmptyTitle(kind), [&] {
    smallText(view == "heroes"   ? msg::EmptyHintHeroes()
              : view == "spells" ? msg::EmptyHintTier()
                                 : msg::EmptyHintTierTribe(),
              ui::currentTheme().TextMuted);
    if (hasActiveFilter(a.filters, a.search) && ui::linkButton(msg::ResetFilters().c_str())) {
      resetFilters(a);
    }
  });
}

// --- Toolbar -------------------------------------------------------------------------------

template <typename T>
int indexOf(const std::vector<T>& values, const T& v) {
  auto it = std::find(values.begin(), values.end(), v);
  return it == values.end() ? 0 : static_cast<int>(it - values.begin());
}

// The toolbar's texts and widths, made again only for a new pool or language.
const compendiumToolbar& toolbarOptions(app& a) {
  compendiumToolbar& t = a.compendium.toolbar;
  const std::string language = locales::currentLanguage();
  if (t.cardsVersion == a.cardsVersion && t.language == language) return t;
  t = compendiumToolbar{};
  t.cardsVersion = a.cardsVersion;
  t.language = language;
  t.viewLabels = {msg::ViewMinions(), msg::ViewSpells(), msg::ViewHeroes()};
  t.tierLabels = tierSelectLabels(language);
  for (const colorSelectOption& o : raceSelectOptions(availableRaces(a.cards.pool), language)) {
    t.raceLabels.push_back(o.label);
    t.raceValues.push_back(o.value);
    t.raceColors.push_back(toColor(o.color));
  }
  const std::vector<mechanicMeta> mechanics = availableMechanics(a.cards.pool);
  t.mechanicLabels = mechanicSelectLabels(mechanics, language);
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
  ui::FontScope font(ui::FontRole::Body);
  t.resetW = ui::textWidth(t.reset);
  return t;
}

void cardsToolbar(app& a) {
  const filterState f = a.filters;
  const compendiumToolbar& t = toolbarOptions(a);
  const std::vector<std::string> viewValues = {"minions", "spells", "heroes"};
  const std::vector<std::string> modeValues = {"solo", "duos"};

  // What fits beside the view select and the search field, in the order controls give way.
  const float sidebar = a.sidebarCollapsed ? 0 : kExpandedSidebarWidth;
  float free = ImGui::GetIO().DisplaySize.x - sidebar - 56 - (1 + t.viewW + kSearchWidth + 18);
  const bool minions = f.view != "spells" && f.view != "heroes";
  const bool showTier = f.view != "heroes";
  if (showTier) free -= 6 + t.tierW;
  if (minions) free -= 6 + t.raceW;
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
    {
      ImGui::Dummy({1, 16});
      ImGui::GetWindowDrawList()->AddLine(ImGui::GetItemRectMin(),
                                          {ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y},
                                          ui::currentTheme().Border);
    }
    if (showTier) {
      row.next(height, 6);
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
      if (ui::linkButton((t.reset + "##reset").c_str())) resetFilters(a);
    }
    // The search field keeps at least its narrowest width; where that does not fit beside
    // the controls it wraps to a line of its own.
    const float room = row.width() - (ImGui::GetItemRectMax().x - rowStartX) - 6;
    if (room >= kSearchMinWidth) {
      const float width = std::min(kSearchWidth, room);
      row.nextRight({width, height});
      ui::searchField("##search", t.searchHint.c_str(), &a.search, width);
    } else {
      searchOnItsOwnLine = true;
    }
  }
  if (searchOnItsOwnLine) {
    ui::Row row(height);
    row.next(height);
    ui::searchField("##search", t.searchHint.c_str(), &a.search, kSearchWidth);
  }
}

// --- Grid ----------------------------------------------------------------------------------

std::vector<ui::Color> raceDots(const cardRef& card) {
  std::vector<ui::Color> dots;
  if (card.minion) {
    for (const raceMeta& r : raceBadges(*card.minion)) {
      dots.push_back(r.key.empty() ? kNeutralDot : toColor(r.color));
    }
    return dots;
  }
  const std::vector<std::string>& keys = card.spell ? card.spell->Races : card.hero->Races;
  for (const std::string& key : keys) dots.push_back(toColor(raceByKey(key).color));
  return dots;
}

// The art scaled to cover the frame, cropped at the centre.
void drawArt(ImDrawList* dl, const Bitmap& art, ImVec2 min, ImVec2 max) {
  const float fw = max.x - min.x, fh = max.y - min.y;
  if (art.width <= 0 || art.height <= 0 || fw <= 0 || fh <= 0) return;
  const float scale =
      std::max(fw / static_cast<float>(art.width), fh / static_cast<float>(art.height));
  const float uw = fw / (static_cast<float>(art.width) * scale);
  const float vh = fh / (static_cast<float>(art.height) * scale);
  const ImVec2 uv0{(1 - uw) / 2, (1 - vh) / 2}, uv1{(1 + uw) / 2, (1 + vh) / 2};
  dl->AddImageRounded(reinterpret_cast<ImTextureID>(art.texture), min, max, uv0, uv1,
                      IM_COL32_WHITE, kFrameRadius);
}

void tierPill(ImDrawList* dl, const cardRef& card, ImVec2 frameMin) {
  const bool hero = card.hero != nullptr;
  if (hero && card.hero->Armor <= 0) return;
  const std::string number = std::to_string(hero ? card.hero->Armor : card.techLevel);
  ui::FontScope font(ui::FontRole::Small);
  const float iconSize = hero ? 11 : 10;
  const float textW = ui::textWidth(number);
  const float h = std::max(iconSize, ImGui::GetTextLineHeight()) + 4;
  const ImVec2 min{frameMin.x + 6, frameMin.y + 6};
  const ImVec2 max{min.x + 7 + iconSize + 3 + textW + 7, min.y + h};
  dl->AddRectFilled(min, max, kPill, h / 2);
  ui::drawIcon(dl, hero ? ui::Icon::Shield : ui::Icon::Star,
               {min.x + 7, min.y + (h - iconSize) / 2}, iconSize, kPillIcon);
  dl->AddText({min.x + 7 + iconSize + 3, min.y + (h - ImGui::GetTextLineHeight()) / 2},
              IM_COL32_WHITE, number.c_str());
}

void cardDetail(const cardRef& card) {
  const ui::Theme& th = ui::currentTheme();
  const std::string language = locales::currentLanguage();
  {
    ui::FontScope font(ui::FontRole::BodyBold);
    ui::wrappedText(std::string(card.name), th.Text);
  }
  if (card.minion && card.minion->Elite) ui::badge(msg::BadgeLegendary(), kLegendary.now());
  if (card.duosOnly) ui::badge(msg::BadgeDuosOnly(), kDuosOnly.now());
  // The interface faces have no colour emoji; their black star stands in for the tier's.
  smallText(absl::StrReplaceAll(detailSubtitle(card, language), {{"🌟", kStar}}), th.TextMuted);
  std::string text;
  for (const styledRun& run : cardTextSpans(card.text)) text += run.text;
  if (card.hero && card.hero->HeroPower) {
    if (!text.empty()) ui::wrappedText(text, th.Text);
    smallText(msg::HeroPowerTitle(), th.TextMuted);
    {
      ui::FontScope font(ui::FontRole::BodyBold);
      ui::wrappedText(card.hero->HeroPower->Name, th.Text);
    }
    std::string power;
    for (const styledRun& run : cardTextSpans(card.hero->HeroPower->Text)) power += run.text;
    if (!power.empty()) ui::wrappedText(power, th.Text);
  } else if (text.empty()) {
    ui::wrappedText(msg::NoCardText(), th.TextMuted);
  } else {
    ui::wrappedText(text, th.Text);
  }
  for (const std::string& label : mechanicLabelList(card.mechanics, language)) {
    ui::badge(label, th.TextMuted);
  }
}

void cardTooltip(const cardRef& card, ImVec2 cellMin, ImVec2 cellMax) {
  ImGui::SetNextWindowPos({(cellMin.x + cellMax.x) / 2, cellMax.y + kTooltipGap}, ImGuiCond_Always,
                          {0.5f, 0});
  ImGui::SetNextWindowSize({kTooltipWidth, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {12, 12});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {6, 8});
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kTooltipWidth - 24);
  cardDetail(card);
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
  ImGui::PopStyleVar(3);
}

void cardCell(app& a, const cardRef& card, ImVec2 min, float width) {
  const ui::Theme& th = ui::currentTheme();
  ImGui::SetCursorScreenPos(min);
  ImGui::PushID(card.id.data(), card.id.data() + card.id.size());
  const ImGuiID id = ImGui::GetID("##cell");
  ImGui::InvisibleButton("##cell", {width, kCellHeight});
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  if (ui::itemRegistryEnabled()) {
    ui::noteItem(std::string("card:").append(card.id), ImGui::GetItemRectMin(),
                 ImGui::GetItemRectMax());
  }
  // The lift and the glow follow the pointer.
  const float lift = ui::spring(id, hovered ? 1.0f : 0.0f, 0.2f);
  const float glow = ui::animateTo(id + 1, hovered ? 1.0f : 0.0f, 0.14f);
  const float dy = -3 * lift;
  const float grow = width * 0.015f * lift;
  const ImVec2 fMin{min.x - grow, min.y + dy - grow};
  const ImVec2 fMax{min.x + width + grow, min.y + dy + kFrameHeight + grow};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (glow > 0.01f) {
    const ui::Color c = kFrameHover.now();
    for (int k = 3; k >= 1; --k) {
      const float spread = 2 + 10.0f * static_cast<float>(k) / 3;
      const auto alpha = static_cast<uint8_t>(115 * glow / 3);
      dl->AddRectFilled(
          {fMin.x - spread, fMin.y - spread}, {fMax.x + spread, fMax.y + spread},
          (c & ~IM_COL32_A_MASK) | (static_cast<ui::Color>(alpha) << IM_COL32_A_SHIFT),
          kFrameRadius + spread);
    }
  }
  dl->AddRectFilled(fMin, fMax, th.Surface, kFrameRadius);
  if (a.bitmaps) {
    if (std::optional<Bitmap> art = a.bitmaps->get(card.id)) drawArt(dl, *art, fMin, fMax);
  }
  const ui::Color border = glow > 0.5f ? kFrameHover.now() : kFrameBorder.now();
  dl->AddRect(fMin, fMax, border, kFrameRadius);
  tierPill(dl, card, fMin);

  // Name, then attack and health for a minion.
  const float nameY = min.y + dy + kFrameHeight + kCellInnerGap;
  float statsW = 0;
  std::string attack, health;
  if (card.minion) {
    ui::FontScope mono(ui::FontRole::Mono);
    attack = std::to_string(card.minion->Attack);
    health = std::to_string(card.minion->Health);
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
    const ImVec4 clip{min.x, nameY, min.x + width - statsW - 6, nameY + kNameRowHeight};
    dl->AddText(nullptr, 0, {min.x, y}, th.Text, card.name.data(),
                card.name.data() + card.name.size(), 0, &clip);
  }
  float x = min.x;
  const float dotsY = nameY + kNameRowHeight + kCellInnerGap;
  for (ui::Color c : raceDots(card)) {
    dl->AddCircleFilled({x + kDot / 2, dotsY + kDot / 2}, kDot / 2, c);
    x += kDot + kDotGap;
  }
  if (hovered) cardTooltip(card, {min.x, min.y}, {min.x + width, min.y + kFrameHeight});
}

void sectionHeader(app& a, const cardListRow& row, ImVec2 min, float width, bool first) {
  const ui::Theme& th = ui::currentTheme();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float top = min.y + (first ? 0 : kHeaderSpaceAbove);
  const float mid = top + kHeaderHeight / 2;
  ImGui::SetCursorScreenPos({min.x, mid - ui::kSectionBarHeight / 2});
  ui::sectionBar();
  float x = min.x + ui::kSectionBarWidth + 10;
  ui::drawIcon(dl, ui::Icon::Star, {x, mid - 7.5f}, 15, kFrameHover.now());
  x += 15 + 10;
  {
    ui::FontScope font(ui::FontRole::Title);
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
  dl->AddLine({x, mid}, {min.x + width, mid}, th.Border);
}

float rowHeight(const cardListRow& row, bool first) {
  if (row.header) return kHeaderHeight + (first ? 0 : kHeaderSpaceAbove) + kGap;
  return kCellHeight + kGap;
}

// The virtual grid: only the rows on screen are drawn.
void cardsGrid(app& a, int cols) {
  const std::vector<cardListRow>& rows = a.compendium.rows;
  ImGui::BeginChild("##grid", {0, 0}, false, ImGuiWindowFlags_NoBackground);
  const float width = ImGui::GetContentRegionAvail().x - kGridLeft - kGridRight;
  const float cellW =
      std::max((width - kGap * static_cast<float>(cols - 1)) / static_cast<float>(cols), 1.0f);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float top = ImGui::GetScrollY();
  const float bottom = top + ImGui::GetWindowHeight();
  float y = kGridTop;
  for (size_t i = 0; i < rows.size(); ++i) {
    const float h = rowHeight(rows[i], i == 0);
    if (y + h >= top && y <= bottom) {
      const ImVec2 min{origin.x + kGridLeft, origin.y + y};
      if (rows[i].header) {
        sectionHeader(a, rows[i], min, width, i == 0);
      } else {
        for (size_t c = 0; c < rows[i].cards.size(); ++c) {
          cardCell(a, rows[i].cards[c], {min.x + static_cast<float>(c) * (cellW + kGap), min.y},
                   cellW);
        }
      }
    }
    y += h;
  }
  ImGui::SetCursorScreenPos({origin.x, origin.y + y + kGridBottom});
  ImGui::Dummy({1, 0});
  ImGui::EndChild();
}

void compendium(app& a, const DataStatus& status) {
  const cardLists& lists = a.cards;
  if (!lists.poolErr.ok()) return poolErrorCard(a, lists.poolErr);
  if (a.filters.view == "heroes" && !lists.heroErr.ok()) return poolErrorCard(a, lists.heroErr);
  if (a.filters.view == "spells" && !lists.spellErr.ok()) return poolErrorCard(a, lists.spellErr);

  cardsToolbar(a);
  {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(p, {p.x + ImGui::GetContentRegionAvail().x, p.y},
                                        ui::currentTheme().Border);
    ImGui::Dummy({0, 1});
  }
  if (status.UpdateAvailable) updateBanner(a);
  const int cols = compendiumCols(ImGui::GetIO().DisplaySize.x, a.sidebarW, a.sidebarCollapsed);
  updateCompendiumLists(a, cols);
  if (a.compendium.cards.empty()) return emptyResultCard(a);
  cardsGrid(a, cols);
}

}  // namespace

std::string compendiumText() { return kStar; }

void cardsPage(app& a) {
  const DataStatus status = dataStatus(a);
  if (status.State == kStateDownloading) {
    // Keeps the progress moving while the page is open.
    a.pollData = true;
    if (a.redrawAfter) a.redrawAfter(kDownloadPoll);
  }
  if (status.State == kStateEmpty || status.State == kStateInvalid) return downloadCTA(a, status);
  if (status.State == kStateDownloading) return downloadingCard(a, status);
  compendium(a, status);
}

}  // namespace mirkle

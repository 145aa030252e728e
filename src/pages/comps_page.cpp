#include "pages/comps_page.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "app/data_ops.h"
#include "app/open_link.h"
#include "app/tavern_theme.h"
#include "locales/catalog.h"
#include "locales/catalog_gen.h"
#include "pages/card_detail.h"
#include "pages/card_frame.h"
#include "pages/state_panels.h"
#include "ui/animation.h"
#include "ui/flow.h"
#include "ui/fonts.h"
#include "ui/hit_area.h"
#include "ui/item_registry.h"
#include "ui/layout.h"
#include "ui/toolbar.h"
#include "ui/widgets.h"

namespace mirkle {
namespace {

// The comps guide the catalogue follows.
constexpr char kSourceSite[] = "HSReplay.net";
constexpr char kSourcePage[] = "https://hsreplay.net/battlegrounds/comps/";

constexpr float kSearchWidth = 170;
constexpr float kSearchMinWidth = 120;
constexpr float kToolGap = 6;
constexpr float kToolLineGap = 8;
constexpr float kDividerHeight = 16;
// Holds the divider's own width of 1 and the gap, 7 points together.
constexpr float kDividerSpan = 1 + kToolGap;  // a divider and the gap after it
constexpr float kThumbW = 56, kThumbH = 84, kThumbGap = 8;
// Room for six thumbnails and five gaps: 6 * 56 + 5 * 8 = 376.
constexpr float kStripW = 376;
constexpr float kTagColumnW = 64;
// Narrower than this, the name and description give the core-minion strip a line of its own.
constexpr float kInfoMinW = 150;
constexpr float kRowGap = 12;
constexpr ui::Insets kRowPadding{12, 12, 12, 8};
constexpr float kHoverSeconds = 0.14f;
constexpr CardFrameLook kThumbLook{.radius = 6, .pillInset = 4, .pillIcon = 9};

// A text colour of the comps' style tables in the current theme.
ui::Color themed(Rgba light, Rgba dark) { return colorOf(ui::currentTheme().dark ? dark : light); }

// The entries and sections for the current pool, language and filter.
const CompsLists& compsLists(App& a) {
  const std::string language = locales::currentLanguage();
  const CompsListsKey key{a.cardsVersion, a.statsPage.version, language, a.compsPage.filter};
  return a.compsPage.lists.get(key, [&] {
    CompsLists lists;
    std::vector<std::string> played;
    for (const auto& [id, record] : a.statsPage.compRecords) played.push_back(id);
    lists.entries = compEntries(a.cards.pool, a.compsPage.filter, language, played);
    lists.sections = compSections(lists.entries);
    for (const CompEntry& e : lists.entries) {
      auto it = a.statsPage.compRecords.find(e.comp->id);
      if (it == a.statsPage.compRecords.end()) continue;
      lists.records.emplace(
          e.comp->id, msg::CompMyRecord(it->second.games, absl::StrFormat("%.1f", it->second.avg)));
    }
    return lists;
  });
}

// The toolbar's texts and widths for one language.
CompsToolbar makeToolbarTexts(const std::string& language) {
  CompsToolbar t;
  t.tierLabels = {msg::TierSegmentAll()};
  for (std::string_view tier : compTierOrder) t.tierLabels.emplace_back(tier);
  for (const ColorSelectOption& o : compTagOptions(offeredCompTags(), language)) {
    t.tagLabels.push_back(o.label);
    t.tagValues.push_back(o.value);
    t.tagColors.push_back(colorOf(o.color));
  }
  t.difficultyLabels = compDifficultyLabels(language);
  t.tagW = ui::colorSelectWidth(t.tagLabels);
  t.difficultyW = ui::selectWidth(t.difficultyLabels);
  t.playedLabel = msg::PlayedByMe();
  t.playedW = ui::kToggleSwitchWidth + kToolGap + ui::textWidth(t.playedLabel);
  return t;
}

const CompsToolbar& toolbarTexts(App& a) {
  const std::string language = locales::currentLanguage();
  return a.compsPage.toolbar.get(language, [&] { return makeToolbarTexts(language); });
}

void compsToolbar(App& a) {
  CompsFilter& f = a.compsPage.filter;
  const CompsToolbar& t = toolbarTexts(a);
  ui::Column bar({.padding = ui::Insets::symmetric(28, 10), .gap = 6});
  const float frameH = ImGui::GetFrameHeight();
  // The toolbar wraps as a whole: a control that would cross the right edge starts a new line,
  // and the divider before it shows only when it stays on the line of the control before.
  ui::Flow flow(kToolGap, kToolLineGap, frameH + 2);
  const auto afterDivider = [&](float width) {
    const bool startsLine = flow.next({kDividerSpan + width, frameH});
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (!startsLine) {
      ImGui::SetCursorScreenPos({at.x, at.y + (frameH - kDividerHeight) / 2});
      ui::verticalDivider(kDividerHeight);
    }
    ImGui::SetCursorScreenPos({at.x + (startsLine ? 0 : kDividerSpan), at.y});
  };
  flow.next(ui::segmentedControlSize(t.tierLabels));
  int tier = ui::indexOf(compTierOrder, std::string_view(f.tier), 1);
  if (ui::segmentedControl("##compsTier", t.tierLabels, &tier)) {
    f.tier = tier == 0 ? "" : std::string(compTierOrder[static_cast<size_t>(tier - 1)]);
  }
  afterDivider(t.tagW);
  int tag = ui::indexOf(t.tagValues, f.tag);
  if (ui::colorSelect("##compsTag", t.tagLabels, t.tagColors, &tag, t.tagW)) {
    f.tag = t.tagValues[static_cast<size_t>(tag)];
  }
  afterDivider(t.difficultyW);
  int difficulty = ui::indexOf(compDifficultyOrder, std::string_view(f.difficulty), 1);
  if (ui::select("##compsDifficulty", t.difficultyLabels, &difficulty, t.difficultyW)) {
    f.difficulty = difficulty == 0
                       ? ""
                       : std::string(compDifficultyOrder[static_cast<size_t>(difficulty - 1)]);
  }
  // Only with matches of the user's own to narrow to.
  if (!a.statsPage.compRecords.empty() || f.playedByMe) {
    afterDivider(t.playedW);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos({at.x, at.y + (frameH - ui::kToggleSwitchHeight) / 2});
    ui::toggleSwitch("##compsPlayed", &f.playedByMe);
    ui::noteItem("compsPlayed", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    // The label switches it too.
    const float labelX = at.x + ui::kToggleSwitchWidth + kToolGap;
    ImGui::SetCursorScreenPos({labelX, at.y});
    if (ImGui::InvisibleButton("##compsPlayedLabel", {t.playedW - (labelX - at.x), frameH})) {
      f.playedByMe = !f.playedByMe;
    }
    ImGui::GetWindowDrawList()->AddText({labelX, at.y + (frameH - ImGui::GetTextLineHeight()) / 2},
                                        ui::currentTheme().Text, t.playedLabel.c_str());
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy({t.playedW, frameH});
  }
  if (compsFilterActive(f)) {
    const std::string reset = msg::Reset() + "##compsReset";
    flow.next({ui::linkWidth(reset.c_str()), frameH});
    if (ui::linkButton(reset.c_str())) resetCompsFilter(f);
  }
  // The search field ends at the right edge of the last line where it fits there at its
  // narrowest width, else it starts a line of its own.
  const float room = flow.room();
  const ui::SearchPlace place = ui::placeSearchField(room, kSearchWidth, kSearchMinWidth);
  flow.next({place.ownLine ? place.width : room, frameH});
  if (!place.ownLine) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos({at.x + room - place.width, at.y});
  }
  if (ui::searchField("##compsSearch", msg::CompsSearch().c_str(), &f.search, place.width)) {
    coverText(a, f.search);
  }
}

void compsEmptyPanel(App& a) {
  statePanel("##compsEmpty", msg::CompsEmptyTitle(), [&] {
    smallText(msg::CompsEmptyHint(), ui::currentTheme().TextMuted);
    if (compsFilterActive(a.compsPage.filter) &&
        ui::linkButton((msg::ResetFilters() + "##compsEmptyReset").c_str())) {
      resetCompsFilter(a.compsPage.filter);
    }
  });
}

// One core minion (or a comp's icon card): the framed art with its tier pill, lifting and
// glowing while hovered, with the card's detail below it.
void compThumb(BitmapStore* bitmaps, const Minion& minion, ImVec2 min, std::string_view key) {
  ImGui::SetCursorScreenPos(min);
  // The icon may be one of the core cards too: each thumbnail keeps its own hover.
  ImGui::PushID(key.data(), key.data() + key.size());
  ImGui::PushID(minion.ID.c_str());
  const ui::Hit hit = ui::hitArea("##thumb", {kThumbW, kThumbH}, {"thumb:", key, ":", minion.ID});
  ImGui::PopID();
  ImGui::PopID();
  const CardRef card = minionRef(minion);
  const CardHover hover = cardFrameHover(hit.id, hit.hovered);
  ImVec2 frameMin = min, frameMax{min.x + kThumbW, min.y + kThumbH};
  liftFrame(hover, frameMin, frameMax);
  drawCardFrame(ImGui::GetWindowDrawList(), card, bitmaps, frameMin, frameMax, hover, kThumbLook);
  if (hit.hovered) cardTooltip(card, min, {min.x + kThumbW, min.y + kThumbH});
}

void tierBadge(std::string_view tier, const std::string& text) {
  const CompTierStyle* style = compTierStyleFor(tier);
  if (style == nullptr) return ui::badge(text, ui::currentTheme().TextMuted);
  ui::badge(text, themed(style->textLight, style->textDark), colorOf(style->bg),
            colorOf(style->border));
}

// The user's own record with the comp, or "" without a game.
const std::string& recordText(const App& a, const Comp& c) {
  static const std::string kNone;
  const auto& records = a.compsPage.lists.value().records;
  auto it = records.find(c.id);
  return it == records.end() ? kNone : it->second;
}

// The info column's height at `width`: the name row, the wrapped description and the record.
float infoHeight(const Comp& c, float width, const std::string& record) {
  float nameH = 0;
  {
    ui::FontScope font(ui::FontRole::BodyBold);
    nameH = ImGui::GetTextLineHeight() + 4;  // a badge's height
  }
  ui::FontScope font(ui::FontRole::Small);
  const std::string desc = c.desc();
  const float recordH = record.empty() ? 0 : 5 + ImGui::GetTextLineHeight();
  return nameH + 5 + ImGui::CalcTextSize(desc.c_str(), nullptr, false, std::max(width, 1.0f)).y +
         recordH;
}

void infoColumn(const Comp& c, float width, const std::string& record) {
  const ui::Theme& th = ui::currentTheme();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::BeginGroup();
  tierBadge(c.tier, c.tier);
  const float badgeH = ImGui::GetItemRectSize().y;
  float x = ImGui::GetItemRectMax().x + 6;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const std::string name = c.name();
  {
    ui::FontScope font(ui::FontRole::BodyBold);
    dl->AddText({x, start.y + (badgeH - ImGui::GetTextLineHeight()) / 2}, th.Text, name.c_str());
    x += ui::textWidth(name) + 6;
  }
  {
    ui::FontScope font(ui::FontRole::Caption);
    const float right = start.x + width;
    ui::textEllipsis({x, start.y + (badgeH - ImGui::GetTextLineHeight()) / 2}, right, c.nameEn,
                     th.TextMuted);
    // Cut, it is there in full under the pointer.
    if (x + ui::textWidth(c.nameEn) > right && right > x) {
      ImGui::SetCursorScreenPos({x, start.y});
      ImGui::InvisibleButton("##nameEn", {right - x, badgeH});
      ui::noteItem(absl::StrCat("compNameEn:", c.id), ImGui::GetItemRectMin(),
                   ImGui::GetItemRectMax());
      ui::FontScope body(ui::FontRole::Small);
      ui::tooltipBelow(c.nameEn);
    }
  }
  ImGui::SetCursorScreenPos({start.x, start.y + badgeH + 5});
  {
    ui::FontScope font(ui::FontRole::Small);
    const std::string desc = c.desc();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);  // window-local, as ImGui wants it
    ImGui::PushStyleColor(ImGuiCol_Text, th.TextMuted);
    ImGui::TextUnformatted(desc.c_str());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    if (!record.empty()) {
      const ImVec2 p{start.x, ImGui::GetItemRectMax().y + 5};
      ui::textEllipsis(p, p.x + width, record, palette::kGold.now());
      ImGui::SetCursorScreenPos(p);
      ImGui::Dummy({width, ImGui::GetTextLineHeight()});
    }
  }
  ImGui::EndGroup();
}

void difficultyAndTag(const Comp& c) {
  const ui::Theme& th = ui::currentTheme();
  const std::string language = locales::currentLanguage();
  ImGui::BeginGroup();
  const std::string label = compDifficultyLabel(c.difficulty, language);
  if (const CompDifficultyStyle* style = compDifficultyStyleFor(c.difficulty)) {
    ui::badge(label, themed(style->textLight, style->textDark), th.Surface, colorOf(style->border));
  } else {
    ui::badge(label, th.TextMuted, th.Surface, th.Border);
  }
  const RaceMeta tag = compTagDescriptor(c.tag);
  ui::FontScope font(ui::FontRole::Caption);
  const float h = ImGui::GetTextLineHeight();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy({kTagColumnW, h});
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddCircleFilled({p.x + 2.5f, p.y + h / 2}, 2.5f, colorOf(tag.color));
  ui::textEllipsis({p.x + 9, p.y}, p.x + kTagColumnW, tag.label(language), th.TextMuted);
  ImGui::EndGroup();
}

// Where a comp row puts its parts at a width: the core-minion strip beside the columns while the
// name and description keep room enough, else on a line of its own under them, wrapping.
struct RowLayout {
  float infoW = 0;
  bool stripBelow = false;
  int thumbsPerLine = 1;
};

RowLayout layoutRow(float inner) {
  const float wideInfoW = inner - kThumbW - kTagColumnW - kStripW - 3 * kRowGap;
  if (wideInfoW >= kInfoMinW) return {.infoW = wideInfoW};
  const float stripW = inner - kThumbW - kRowGap;
  return {
      .infoW = std::max(0.0f, inner - kThumbW - kTagColumnW - 2 * kRowGap),
      .stripBelow = true,
      .thumbsPerLine = std::max(1, static_cast<int>((stripW + kThumbGap) / (kThumbW + kThumbGap)))};
}

// `corners`: the rounded corners of the panel the row touches, for its hover fill.
void compRow(App& a, const CompEntry& e, ImDrawFlags corners) {
  const ui::Theme& th = ui::currentTheme();
  const Comp& c = *e.comp;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float inner = width - kRowPadding.left - kRowPadding.right;
  const RowLayout layout = layoutRow(inner);
  const std::string& record = recordText(a, c);
  const float headH = std::max(kThumbH, infoHeight(c, layout.infoW, record));
  const int count = static_cast<int>(e.minions.size());
  const int stripLines =
      layout.stripBelow ? (count + layout.thumbsPerLine - 1) / layout.thumbsPerLine : 0;
  const float stripH =
      stripLines > 0 ? static_cast<float>(stripLines) * (kThumbH + kThumbGap) - kThumbGap + kRowGap
                     : 0;
  const float rowH = headH + stripH + kRowPadding.top + kRowPadding.bottom;
  const ImVec2 end{start.x + width, start.y + rowH};

  ImGui::PushID(c.id.c_str());
  const bool hovered = ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(start, end);
  const float shade = ui::animateTo(ImGui::GetID("##hover"), hovered ? 1.0f : 0.0f, kHoverSeconds);
  if (shade > 0) {
    ImGui::GetWindowDrawList()->AddRectFilled(start, end, ui::scaleAlpha(th.SurfaceHover, shade),
                                              corners != 0 ? ui::kCardRadius : 0, corners);
  }
  ui::noteItem(absl::StrCat("comp:", c.id), start, end);
  const float top = start.y + kRowPadding.top;
  float x = start.x + kRowPadding.left;
  if (e.icon) compThumb(a.bitmaps, *e.icon, {x, top + (headH - kThumbH) / 2}, c.id + ":icon");
  x += kThumbW + kRowGap;
  const float infoX = x;
  ImGui::SetCursorScreenPos({x, top});
  if (layout.infoW > 0) {
    infoColumn(c, layout.infoW, record);
    ui::noteItem(absl::StrCat("compInfo:", c.id), ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  }
  x += layout.infoW + kRowGap;
  ImGui::SetCursorScreenPos({x, top + (headH - kThumbH) / 2 + 4});
  difficultyAndTag(c);
  ui::noteItem(absl::StrCat("compTags:", c.id), ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  if (layout.stripBelow) {
    // Under the name, from the info column's edge, as many a line as fit.
    for (int i = 0; i < count; ++i) {
      const int col = i % layout.thumbsPerLine;
      const int line = i / layout.thumbsPerLine;
      compThumb(a.bitmaps, *e.minions[static_cast<size_t>(i)],
                {infoX + static_cast<float>(col) * (kThumbW + kThumbGap),
                 top + headH + kRowGap + static_cast<float>(line) * (kThumbH + kThumbGap)},
                c.id);
    }
  } else {
    // The core minions end at the strip's right end, however many were found.
    float tx = start.x + width - kRowPadding.right - static_cast<float>(count) * kThumbW -
               static_cast<float>(std::max(count, 1) - 1) * kThumbGap;
    for (const Minion* m : e.minions) {
      compThumb(a.bitmaps, *m, {tx, top + (headH - kThumbH) / 2}, c.id);
      tx += kThumbW + kThumbGap;
    }
  }
  ImGui::PopID();
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy({width, rowH});
}

void sectionHeader(const CompSection& s) {
  const ui::Theme& th = ui::currentTheme();
  const std::string label = msg::TierGroupLabel(s.tier);
  const std::string count = msg::CompCountUnit(static_cast<int64_t>(s.entries.size()));
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  const float h = ImGui::GetTextLineHeight() + 4;
  ui::Row row(h);
  row.next(ui::kSectionBarHeight);
  ui::sectionBar();
  row.next(h, 10);
  tierBadge(s.tier, label);
  ui::FontScope font(ui::FontRole::Small);
  row.next(ImGui::GetTextLineHeight(), 10);
  ui::text(count, th.TextMuted);
  // A rule through the rest of the row.
  const float x = ImGui::GetItemRectMax().x + 10;
  const float y = std::floor(ImGui::GetItemRectMin().y + ImGui::GetItemRectSize().y / 2);
  if (x < right) ImGui::GetWindowDrawList()->AddLine({x, y}, {right, y}, th.Border);
}

void tierSections(App& a, const CompsLists& lists) {
  for (const CompSection& s : lists.sections) {
    ImGui::PushID(s.tier.data(), s.tier.data() + s.tier.size());
    ui::Column section({.gap = 10});
    sectionHeader(s);
    ui::panelBox("##section", {.padding = {}, .gap = 0}, [&] {
      for (size_t i = 0; i < s.entries.size(); ++i) {
        if (i > 0) ui::divider();
        ImDrawFlags corners = 0;
        if (i == 0) corners |= ImDrawFlags_RoundCornersTop;
        if (i + 1 == s.entries.size()) corners |= ImDrawFlags_RoundCornersBottom;
        compRow(a, *s.entries[i], corners);
      }
    });
    ImGui::PopID();
  }
}

void compsSourceNote(App& a) {
  const ui::Theme& th = ui::currentTheme();
  const std::string pre = msg::SourceNotePre();
  const std::string post = msg::SourceNotePost();
  const std::string link = absl::StrCat(kSourceSite, " · Battlegrounds Comps##compsSource");
  ui::Column note({.maxWidth = 720, .align = ui::Align::Center, .gap = 4});
  float linkH = 0;
  {
    ui::FontScope linkFont(ui::FontRole::Body);
    linkH = ImGui::GetTextLineHeight() + 10;  // a link keeps a button's height
  }
  ui::FontScope font(ui::FontRole::Small);
  const float width = ImGui::GetContentRegionAvail().x;
  ui::Flow flow(4, 4);
  // A text that fits a line sits on the link's middle; a longer one wraps on lines of its own.
  auto textItem = [&](const std::string& s) {
    const ImVec2 size = ImGui::CalcTextSize(s.c_str(), nullptr, false, width);
    const bool oneLine = size.y <= ImGui::GetTextLineHeight() + 1;
    flow.next({size.x, oneLine ? linkH : size.y});
    if (oneLine) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (linkH - size.y) / 2);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);  // window-local, as ImGui wants it
    ImGui::PushStyleColor(ImGuiCol_Text, th.TextMuted);
    ImGui::TextUnformatted(s.c_str());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
  };
  textItem(pre);
  {
    ui::FontScope linkFont(ui::FontRole::Body);
    flow.next({ImGui::CalcTextSize(link.c_str(), nullptr, true).x, linkH});
  }
  if (ui::linkButton(link.c_str())) openLink(a, kSourcePage);
  textItem(post);
}

void compsBrowser(App& a, const DataStatus& status) {
  if (!a.cards.poolErr.ok()) return poolErrorPanel(a, a.cards.poolErr);
  compsToolbar(a);
  ui::divider();
  if (status.UpdateAvailable) updateBanner(a);
  const CompsLists& lists = compsLists(a);
  if (lists.entries.empty()) return compsEmptyPanel(a);
  ui::PageBody page(
      "##compsScroll",
      {.maxWidth = 1000, .align = ui::Align::Center, .padding = {16, 28, 20, 28}, .gap = 24});
  tierSections(a, lists);
  compsSourceNote(a);
}

}  // namespace

void compsPage(App& a) {
  pollDataStatus(a);
  const DataStatus status = dataStatus(a);
  if (packageStatePanel(a, status)) return;
  compsBrowser(a, status);
}

}  // namespace mirkle

#include "pages/card_detail.h"

#include <string>
#include <vector>

#include <imgui_internal.h>

#include "absl/strings/str_replace.h"
#include "app/tavern_theme.h"
#include "compendium/card_text.h"
#include "locales/catalog.h"
#include "locales/catalog_gen.h"
#include "pages/card_frame.h"
#include "ui/fonts.h"
#include "ui/layout.h"
#include "ui/rich_text.h"
#include "ui/widgets.h"

namespace mirkle {
namespace {

constexpr float kGap = 10;
constexpr float kPowerGap = 3;
constexpr float kRowGap = 6;
constexpr float kBadgeGap = 4;
constexpr ui::Color kLegendaryBackground = ui::rgb(0xf59e0b, 46);
constexpr ui::Color kDuosOnlyBackground = ui::rgb(0x0ea5e9, 46);
constexpr char kStar[] = "★";

// Closes the gap ImGui leaves after the last item down to `gap`.
void gapAfter(float gap) {
  // ImGui has already moved the cursor down by the item spacing, so that is taken back first: with
  // a spacing of 10, a gap of 3 moves the cursor up by 7. Call it right after an item.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + gap);
}

// One line of text clipped with an ellipsis at `width`.
void lineText(std::string_view s, ui::Color color, float width) {
  // An empty view may hold a null pointer, so a literal stands in for it.
  const char* begin = s.empty() ? "" : s.data();
  const char* end = begin + s.size();
  const float h = ImGui::GetTextLineHeight();
  // The text is drawn straight to the draw list and adds no item; the dummy reserves its space and
  // gives a following SameLine something to attach to.
  ImGui::Dummy({width, h});
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max{min.x + width, min.y + h};
  ImGui::PushStyleColor(ImGuiCol_Text, color);
  ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), min, max, max.x, max.x, begin, end,
                            nullptr);
  ImGui::PopStyleColor();
}

void runs(std::string_view text, bool allItalic, ui::Color color) {
  const std::vector<StyledRun> spans = cardTextSpans(text);
  std::vector<ui::TextRun> out;
  out.reserve(spans.size());
  for (const StyledRun& run : spans) {
    out.push_back({run.text, allItalic ? false : run.bold, allItalic || run.italic});
  }
  ui::richText(out, color);
}

void mutedBody(const std::string& s) {
  ui::FontScope font(ui::FontRole::Body);
  ui::wrappedText(s, ui::currentTheme().TextMuted);
}

}  // namespace

void heroDetail(const Hero& hero) {
  const ui::Theme& th = ui::currentTheme();
  if (!hero.Text.empty()) runs(hero.Text, true, th.Text);
  if (hero.HeroPower) {
    {
      ui::FontScope font(ui::FontRole::Caption);
      ui::wrappedText(msg::HeroPowerTitle(), th.TextMuted);
    }
    gapAfter(kPowerGap);
    {
      ui::FontScope font(ui::FontRole::BodyBold);
      ui::wrappedText(hero.HeroPower->Name, th.Text);
    }
    if (!hero.HeroPower->Text.empty()) {
      gapAfter(kPowerGap);
      runs(hero.HeroPower->Text, false, th.Text);
    }
  }
  // The placeholder appears only when there is neither text nor a hero power.
  if (hero.Text.empty() && !hero.HeroPower) mutedBody(msg::NoCardText());
}

void cardDetail(const CardRef& card) {
  const ui::Theme& th = ui::currentTheme();
  const std::string language = locales::currentLanguage();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {kRowGap, kGap});
  const float width = ImGui::CalcWrapWidthForPos(ImGui::GetCursorScreenPos(),
                                                 ImGui::GetCurrentWindow()->DC.TextWrapPos);
  // Name and badges on one row; the name gives way.
  struct Badge {
    std::string label;
    ui::Color text, background;
  };
  std::vector<Badge> badges;
  if (card.minion && card.minion->Elite) {
    badges.push_back({msg::BadgeLegendary(), palette::kLegendary.now(), kLegendaryBackground});
  }
  if (card.duosOnly)
    badges.push_back({msg::BadgeDuosOnly(), palette::kDuosOnly.now(), kDuosOnlyBackground});
  float badgesW = 0;
  for (const Badge& b : badges) badgesW += kRowGap + ui::badgeWidth(b.label);
  {
    ui::FontScope font(ui::FontRole::Heading);
    lineText(card.name, th.Text, std::max(width - badgesW, 1.0f));
  }
  for (const Badge& b : badges) {
    ImGui::SameLine(0, kRowGap);
    ui::badge(b.label, b.text, b.background);
  }
  {
    ui::FontScope font(ui::FontRole::Caption);
    // The interface faces have no colour emoji; their black star stands in for the tier's.
    ui::wrappedText(absl::StrReplaceAll(detailSubtitle(card, language), {{"🌟", kStar}}),
                    th.TextMuted);
  }
  if (card.hero) {
    heroDetail(*card.hero);
  } else if (card.text.empty()) {
    mutedBody(msg::NoCardText());
  } else {
    runs(card.text, false, th.Text);
  }
  // Keyword badges, wrapping.
  float x = 0;
  bool first = true;
  for (const std::string& label : mechanicLabelList(card.mechanics, language)) {
    const float w = ui::badgeWidth(label);
    if (!first && x + kBadgeGap + w <= width) {
      ImGui::SameLine(0, kBadgeGap);
      x += kBadgeGap + w;
    } else {
      if (!first) gapAfter(kBadgeGap);
      x = w;
    }
    ui::badge(label, th.Text, th.Surface, th.Border);
    first = false;
  }
  ImGui::PopStyleVar();
}

void cardTooltip(const CardRef& card, ImVec2 cellMin, ImVec2 cellMax) {
  const ui::TooltipPanel look{};
  ui::beginTooltipPanel(card.id, cellMin, cellMax, look);
  cardDetail(card);
  ui::endTooltipPanel(look);
}

std::string cardDetailText() { return kStar; }

}  // namespace mirkle

#include "pages/card_frame.h"

#include <algorithm>
#include <optional>
#include <string>

#include <imgui_internal.h>

#include "app/tavern_theme.h"
#include "images/bitmap_store.h"
#include "ui/animation.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/widgets.h"

namespace mirkle {
namespace {

constexpr float kLift = 3;
constexpr float kScale = 1.03f;
constexpr ui::SpringMotion kLiftSpring{.duration = 0.5f, .bounce = 0.15f};
constexpr float kGlowSeconds = 0.14f;
constexpr ui::Color kPill = ui::rgb(0x000000, 179);
constexpr ui::Color kPillIcon = ui::rgb(0xfcd34d);
constexpr ui::Color kNeutralDot = ui::rgb(0x8a8f98);

// The tier (star) or, for a hero with armour, the armour (shield) at the top-left corner.
void tierPill(ImDrawList* dl, const CardRef& card, ImVec2 frameMin, const CardFrameLook& look) {
  const bool hero = card.hero != nullptr;
  if (hero && card.hero->Armor <= 0) return;
  if (!hero && card.techLevel <= 0) return;  // a minion of an old season's board has no tier
  const std::string number = std::to_string(hero ? card.hero->Armor : card.techLevel);
  ui::FontScope font(ui::FontRole::Tiny);
  const float iconSize = hero ? look.pillIcon + 1 : look.pillIcon;
  const float textW = ui::textWidth(number);
  const float h = std::max(iconSize, ImGui::GetTextLineHeight()) + 4;
  const ImVec2 min{frameMin.x + look.pillInset, frameMin.y + look.pillInset};
  const ImVec2 max{min.x + 7 + iconSize + 3 + textW + 7, min.y + h};
  dl->AddRectFilled(min, max, kPill, h / 2);
  ui::drawIcon(dl, hero ? ui::Icon::Shield : ui::Icon::Star,
               {min.x + 7, min.y + (h - iconSize) / 2}, iconSize, kPillIcon);
  dl->AddText({min.x + 7 + iconSize + 3, min.y + (h - ImGui::GetTextLineHeight()) / 2},
              IM_COL32_WHITE, number.c_str());
}

}  // namespace

CardHover cardFrameHover(ImGuiID id, bool hovered) {
  const float target = hovered ? 1.0f : 0.0f;
  // The item's id seeds two different names, so lift and glow keep separate animation states. Call
  // this also while the item is not hovered, or the values cannot run back to 0.
  return {.lift = ui::spring(ImHashStr("lift", 0, id), target, kLiftSpring),
          .glow = ui::animateTo(ImHashStr("glow", 0, id), target, kGlowSeconds, ui::Ease::Out)};
}

ui::Color cardFrameGlow() {
  const ui::Color c = palette::kGold.now();
  return (c & ~IM_COL32_A_MASK) | (static_cast<ui::Color>(115) << IM_COL32_A_SHIFT);
}

void liftFrame(const CardHover& hover, ImVec2& min, ImVec2& max) {
  // The growth is split over both sides, so the frame scales about its centre before it rises. At
  // full lift a frame 156 high grows 2.34 at each end: its top goes up by 5.34 and its bottom by
  // 0.66.
  const float growX = (max.x - min.x) * (kScale - 1) / 2 * hover.lift;
  const float growY = (max.y - min.y) * (kScale - 1) / 2 * hover.lift;
  const float dy = -kLift * hover.lift;
  min = {min.x - growX, min.y + dy - growY};
  max = {max.x + growX, max.y + dy + growY};
}

void drawCardFrame(ImDrawList* dl, const CardRef& card, BitmapStore* bitmaps, ImVec2 min,
                   ImVec2 max, const CardHover& hover, const CardFrameLook& look) {
  if (hover.glow > 0.01f) {
    const ui::Color glow = cardFrameGlow();
    const auto alpha =
        static_cast<uint8_t>(static_cast<float>(glow >> IM_COL32_A_SHIFT) * hover.glow);
    ui::drawShadow(dl, min, max, look.radius,
                   (glow & ~IM_COL32_A_MASK) | (static_cast<ui::Color>(alpha) << IM_COL32_A_SHIFT),
                   {0, 0}, 10, 2);
  }
  dl->AddRectFilled(min, max, ui::currentTheme().Surface, look.radius);
  if (bitmaps) {
    if (std::optional<Bitmap> art = bitmaps->get(card.id)) {
      ui::imageCover(dl, art->texture,
                     {static_cast<float>(art->width), static_cast<float>(art->height)}, min, max,
                     look.radius);
    }
  }
  dl->AddRect(min, max, ui::mix(palette::kCardBorder.now(), palette::kGold.now(), hover.glow),
              look.radius);
  tierPill(dl, card, min, look);
}

std::vector<ui::Color> raceDots(const CardRef& card) {
  std::vector<ui::Color> dots;
  if (card.minion) {
    for (const RaceMeta& r : raceBadges(*card.minion)) {
      dots.push_back(r.key.empty() ? kNeutralDot : colorOf(r.color));
    }
    return dots;
  }
  const std::vector<std::string>& keys = card.spell ? card.spell->Races : card.hero->Races;
  for (const std::string& key : keys) dots.push_back(colorOf(raceByKey(key).color));
  return dots;
}

}  // namespace mirkle

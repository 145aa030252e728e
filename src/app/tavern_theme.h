#pragma once

#include "ui/theme.h"

namespace mirkle {

// The application palette (gold accents on parchment and dark wood) laid over the kit's
// base theme; the base's dark flag picks the variant. The base is not changed.
ui::Theme tavernTheme(const ui::Theme& base);

// The palette's colours that carry a meaning of their own, named once for every page.
namespace palette {
inline constexpr ui::ColorPair kGold{ui::rgb(0xb8860b), ui::rgb(0xd4af37)};
inline constexpr ui::ColorPair kCardBorder{ui::rgb(0xddcba6), ui::rgb(0x4d4130)};
inline constexpr ui::ColorPair kAttack{ui::rgb(0xb45309), ui::rgb(0xfbbf24)};
inline constexpr ui::ColorPair kHealth{ui::rgb(0xdc2626), ui::rgb(0xf87171)};
inline constexpr ui::ColorPair kLegendary{ui::rgb(0xb45309), ui::rgb(0xfbbf24)};
inline constexpr ui::ColorPair kDuosOnly{ui::rgb(0x0369a1), ui::rgb(0x38bdf8)};
// A figure that got better or worse than in the window before.
inline constexpr ui::ColorPair kBetter{ui::rgb(0x059669), ui::rgb(0x34d399)};
inline constexpr ui::ColorPair kWorse{ui::rgb(0xdc2626), ui::rgb(0xf87171)};
}  // namespace palette

}  // namespace mirkle

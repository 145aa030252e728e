#pragma once

#include <algorithm>
#include <cstdint>

#include <imgui.h>

namespace mirkle::ui {

// An RGBA colour with 8 bits per channel, packed as ImGui packs it (ImU32, ABGR in memory).
using Color = ImU32;

// "#rrggbb" at the given 8-bit alpha.
constexpr Color rgb(uint32_t hex, uint8_t alpha = 255) {
  return (static_cast<Color>(alpha) << 24) | ((hex & 0xFF) << 16) | (hex & 0xFF00) |
         ((hex >> 16) & 0xFF);
}

// A fractional alpha as 8 bits: a × 255 rounded to nearest, clamped to 0..255.
constexpr uint8_t alpha8(double a) {
  double v = a * 255.0 + 0.5;
  if (v < 0) return 0;
  if (v > 255) return 255;
  return static_cast<uint8_t>(v);
}

// The colour with its alpha multiplied by `f` (0..1).
inline Color scaleAlpha(Color c, float f) {
  const float a = static_cast<float>(c >> 24) * std::clamp(f, 0.0f, 1.0f);
  return (c & 0x00FFFFFFu) | (static_cast<Color>(a + 0.5f) << 24);
}

// Linear blend of two colours, channel by channel (alpha too); t = 0 gives a.
inline Color mix(Color a, Color b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  Color out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float ca = static_cast<float>((a >> shift) & 0xFF);
    const float cb = static_cast<float>((b >> shift) & 0xFF);
    out |= static_cast<Color>(ca + (cb - ca) * t + 0.5f) << shift;
  }
  return out;
}

// The theme record of the UI kit: colour slots, then sizes and font, then the dark flag.
struct Theme {
  Color Background, Surface, SurfaceHover, SurfacePressed, Border, Text, TextMuted, Accent,
      AccentHover, AccentPressed, AccentText, Danger, Warning, Success, Selection, Focus, Inverse,
      InverseText, Scrollbar;
  float scrollbarWidth;
  float cornerRadius;
  float spacing;
  float fontSize;
  const char* fontFamily;
  bool dark;
};

// The kit's own light or dark theme, before an application lays its palette over it.
Theme baseTheme(bool dark);

// The theme of the frame being drawn. The shell sets it at the start of every frame.
const Theme& currentTheme();
void setCurrentTheme(const Theme& theme);

// A colour that carries meaning, in its light and dark theme variants.
struct ColorPair {
  Color light, dark;
  Color now() const { return currentTheme().dark ? dark : light; }
};

}  // namespace mirkle::ui

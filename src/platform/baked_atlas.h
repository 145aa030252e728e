#pragma once

#include <cstdint>
#include <vector>

namespace mirkle::platform {

// One glyph of a baked font: where its coverage sits on the sheet and where it is drawn from
// the pen. The layout is the cache file's, so no padding.
struct BakedGlyph {
  uint32_t c = 0;
  uint16_t x = 0;  // on the sheet
  uint16_t y = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  int16_t offsetX = 0;  // from the pen to the bitmap's left edge
  int16_t offsetY = 0;  // from the line's top to the bitmap's top edge
  float advance = 0;
};
static_assert(sizeof(BakedGlyph) == 20);

struct BakedFont {
  float size = 0;  // in pixels
  float ascent = 0;
  float descent = 0;
  std::vector<BakedGlyph> glyphs;  // sorted by code point
};

// A font atlas as FreeType's coverage on one single-channel sheet and each entry's glyph table:
// what a build makes, what the disk cache keeps and what ImGui's atlas is made from.
struct BakedAtlas {
  float scale = 0;  // pixels per point
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width × height coverage
  // A fully covered texel, for ImGui's solid shapes.
  int whiteX = 0;
  int whiteY = 0;
  // ImGui's baked anti-aliased lines: one row a width from 0 to 63, 65 texels wide.
  int linesX = 0;
  int linesY = 0;
  std::vector<BakedFont> fonts;  // in entry order
  // The characters it was made for, sorted: those every entry holds, and those that only the
  // initials entries add.
  std::vector<char32_t> codePoints;
  std::vector<char32_t> initials;
};

}  // namespace mirkle::platform

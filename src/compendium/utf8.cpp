/*
 * Decodes UTF-8 by hand and steps over malformed bytes instead of failing. Length lookup and code
 * point collection share one decoder, so they agree on where a character ends.
 */
#include "compendium/utf8.h"

#include <algorithm>
#include <cstdint>

namespace mirkle {

namespace {

// Decodes the sequence at `pos`; returns its length, or 0 when it is malformed.
size_t decode(std::string_view text, size_t pos, char32_t& codePoint) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(pos);
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  size_t length;
  char32_t value;
  // The bounds of the second byte exclude overlong forms, surrogates and values past U+10FFFF.
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Tested before the continuation bytes are read, so a sequence cut off by the end of the text
  // causes no read past it.
  if (pos + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const uint8_t next = byte(pos + i);
    if (i == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) return 0;
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    value = (value << 6) | (next & 0x3F);
  }
  codePoint = value;
  return length;
}

}  // namespace

size_t utf8SequenceLength(std::string_view text, size_t pos) {
  char32_t ignored;
  const size_t length = decode(text, pos, ignored);
  return length == 0 ? 1 : length;
}

void appendCodePoints(std::string_view text, std::vector<char32_t>& out) {
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t codePoint;
    const size_t length = decode(text, pos, codePoint);
    if (length == 0) {
      // Moves a single byte, so a valid character right after the bad byte is still found.
      ++pos;
      continue;
    }
    out.push_back(codePoint);
    pos += length;
  }
}

void sortUniqueCodePoints(std::vector<char32_t>& codePoints) {
  std::sort(codePoints.begin(), codePoints.end());
  // std::unique drops only neighbouring repeats, hence the sort before it.
  codePoints.erase(std::unique(codePoints.begin(), codePoints.end()), codePoints.end());
}

}  // namespace mirkle

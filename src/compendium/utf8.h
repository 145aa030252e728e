#pragma once

// Small UTF-8 helpers for card text and glyph coverage.

#include <cstddef>
#include <string_view>
#include <vector>

namespace mirkle {

// The length of the well-formed UTF-8 sequence starting at `pos` (1 to 4), or 1 when the byte
// there does not start one (a stray continuation byte, an overlong form, a surrogate, a
// truncated sequence), so that walking a text never splits a character and never stalls.
// `pos` must be inside `text`.
size_t utf8SequenceLength(std::string_view text, size_t pos);

// Appends the code points of the well-formed sequences of `text`; malformed bytes are skipped.
void appendCodePoints(std::string_view text, std::vector<char32_t>& out);

// Sorts `codePoints` and removes repeats.
void sortUniqueCodePoints(std::vector<char32_t>& codePoints);

}  // namespace mirkle

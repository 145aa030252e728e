#pragma once

#include <string_view>
#include <vector>

#include "ui/theme.h"

namespace mirkle::ui {

// A piece of a paragraph in one style.
struct TextRun {
  std::string_view text;
  bool bold = false;
  bool italic = false;
};

// The runs laid out one after another as one paragraph at body size (regular, bold or
// slanted face per run), wrapped where ImGui wraps text (PushTextWrapPos, else the region's right
// edge): between words, and between any two Chinese or Japanese characters. Line feeds start new
// lines; a word wider than the whole line is broken between characters. One item covering the
// paragraph.
void richText(const std::vector<TextRun>& runs, Color color);

}  // namespace mirkle::ui

#include "ui/rich_text.h"

#include <algorithm>

#include <imgui_internal.h>

#include "platform/utf8.h"
#include "ui/fonts.h"

namespace mirkle::ui {
namespace {

// Length of the character at `p`: its UTF-8 sequence, or one byte that starts none.
size_t sequenceLength(const char* p, const char* end) {
  const size_t n = utf8SequenceAt(std::string_view(p, static_cast<size_t>(end - p)), 0);
  return n == 0 ? 1 : n;
}

// Whether a line may break before and after the character: the scripts that put no spaces
// between words (CJK ideographs, kana, their punctuation, full-width forms).
bool breaksAnywhere(const char* p, size_t len) {
  if (len != 3) return false;
  const auto b0 = static_cast<unsigned char>(p[0]);
  const auto b1 = static_cast<unsigned char>(p[1]);
  const char32_t c =
      ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (static_cast<unsigned char>(p[2]) & 0x3Fu);
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}

enum class Token { Word, Space, LineFeed };

// The next token of `s` from `p`: a line feed, a run of spaces, one character that breaks
// anywhere, or a word (everything up to the next space, line feed or such character).
Token nextToken(const char* p, const char* end, const char** tokenEnd) {
  if (*p == '\n') {
    *tokenEnd = p + 1;
    return Token::LineFeed;
  }
  if (*p == ' ') {
    const char* q = p;
    while (q < end && *q == ' ') ++q;
    *tokenEnd = q;
    return Token::Space;
  }
  size_t len = sequenceLength(p, end);
  if (breaksAnywhere(p, len)) {
    *tokenEnd = p + len;
    return Token::Word;
  }
  const char* q = p;
  while (q < end && *q != ' ' && *q != '\n') {
    len = sequenceLength(q, end);
    if (q != p && breaksAnywhere(q, len)) break;
    q += len;
  }
  *tokenEnd = q;
  return Token::Word;
}

FontRole roleOf(const TextRun& run) {
  return run.bold ? FontRole::BodyBold : run.italic ? FontRole::BodyItalic : FontRole::Body;
}

}  // namespace

void richText(const std::vector<TextRun>& runs, Color color) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width =
      std::max(ImGui::CalcWrapWidthForPos(origin, ImGui::GetCurrentWindow()->DC.TextWrapPos), 1.0f);
  float lineHeight = 0;
  for (FontRole role : {FontRole::Body, FontRole::BodyBold, FontRole::BodyItalic}) {
    lineHeight = std::max(lineHeight, font(role)->FontSize * ImGui::GetIO().FontGlobalScale);
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  float x = 0, y = 0;
  auto newLine = [&] {
    x = 0;
    y += lineHeight;
  };
  for (const TextRun& run : runs) {
    FontScope scope(roleOf(run));
    const char* p = run.text.data();
    const char* end = p + run.text.size();
    while (p < end) {
      const char* tokenEnd = nullptr;
      const Token token = nextToken(p, end, &tokenEnd);
      if (token == Token::LineFeed) {
        newLine();
      } else if (token == Token::Space) {
        // Spaces at the start of a wrapped line are dropped.
        if (x > 0) x += ImGui::CalcTextSize(p, tokenEnd).x;
      } else {
        float w = ImGui::CalcTextSize(p, tokenEnd).x;
        if (x > 0 && x + w > width) newLine();
        // A word longer than a line goes character by character.
        while (w > width - x && tokenEnd - p > 1) {
          const char* cut = p;
          float cutW = 0;
          while (cut < tokenEnd) {
            const char* next = cut + sequenceLength(cut, tokenEnd);
            const float nextW = ImGui::CalcTextSize(p, next).x;
            if (nextW > width - x && cut != p) break;
            cut = next;
            cutW = nextW;
          }
          dl->AddText({origin.x + x, origin.y + y}, color, p, cut);
          p = cut;
          if (p == tokenEnd) {
            x += cutW;
            break;
          }
          newLine();
          w = ImGui::CalcTextSize(p, tokenEnd).x;
        }
        if (p < tokenEnd) {
          dl->AddText({origin.x + x, origin.y + y}, color, p, tokenEnd);
          x += w;
        }
      }
      p = tokenEnd;
    }
  }
  const float height = runs.empty() ? 0 : y + lineHeight;
  ImGui::Dummy({width, height});
}

}  // namespace mirkle::ui

#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/status/statusor.h"

namespace mirkle::platform {

// One face inside a font file (a .ttc collection holds several).
struct FontFace {
  std::string file;
  int index = 0;
};

// The faces mirkle draws with, resolved through fontconfig.
struct FontSet {
  FontFace latin, latinBold;  // Latin text
  FontFace cjk, cjkBold;      // Chinese or Japanese glyph shapes, by interface language
  FontFace serifTitle;        // the page title (bold serif)
  FontFace mono;              // versions and paths
  FontFace monoBold;          // figures
};

// Finds, through fontconfig, installed faces for the characters that the faces mirkle draws with
// lack (Thai, Arabic, Devanagari in a player's name): whatever Noto or another installed font
// covers is drawn rather than shown as a replacement mark. Remembers what it found, so a later
// call looks up only characters it has not seen.
class FallbackFinder {
 public:
  FallbackFinder();
  ~FallbackFinder();
  FallbackFinder(const FallbackFinder&) = delete;
  FallbackFinder& operator=(const FallbackFinder&) = delete;

  // The faces that draw those of `codePoints` that none of `primary` has, in the order of the
  // characters they were first found for; characters no installed font has need none.
  std::vector<FontFace> find(const std::vector<FontFace>& primary,
                             const std::set<char32_t>& codePoints);

 private:
  struct Charset;
  const Charset* charsetOf(const FontFace& face);

  std::map<std::pair<std::string, int>, std::unique_ptr<Charset>> charsets_;
  // Where each character looked up was found; an empty file: nowhere.
  std::map<char32_t, FontFace> found_;
};

// Resolves the first installed family of a comma-separated list ("Noto Serif CJK SC, serif").
// Generic names (serif, sans-serif, monospace) accept whatever fontconfig offers.
absl::StatusOr<FontFace> resolveFontFamily(std::string_view families, bool bold);

// The whole set for an interface language: Japanese takes the JP CJK faces, everything else
// the SC faces.
absl::StatusOr<FontSet> resolveFontSet(std::string_view language);

}  // namespace mirkle::platform

#pragma once

#include <string>
#include <string_view>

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

// Resolves the first installed family of a comma-separated list ("Noto Serif CJK SC, serif").
// Generic names (serif, sans-serif, monospace) accept whatever fontconfig offers.
absl::StatusOr<FontFace> resolveFontFamily(std::string_view families, bool bold);

// The whole set for an interface language: Japanese takes the JP CJK faces, everything else
// the SC faces.
absl::StatusOr<FontSet> resolveFontSet(std::string_view language);

}  // namespace mirkle::platform

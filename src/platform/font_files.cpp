#include "platform/font_files.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <optional>
#include <vector>

#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_replace.h"
#include "absl/strings/str_split.h"

namespace mirkle::platform {
namespace {

struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

bool isGeneric(std::string_view family) {
  return family == "serif" || family == "sans-serif" || family == "monospace";
}

std::optional<FontFace> match(const std::string& family, bool bold) {
  Pattern pat(FcPatternCreate());
  FcPatternAddString(pat.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pat.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat.get(), FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pat.get(), FcMatchPattern);
  FcDefaultSubstitute(pat.get());
  FcResult result = FcResultNoMatch;
  Pattern found(FcFontMatch(nullptr, pat.get(), &result));
  if (!found || result != FcResultMatch) return std::nullopt;
  FcChar8* file = nullptr;
  FcChar8* gotFamily = nullptr;
  int index = 0;
  if (FcPatternGetString(found.get(), FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
  FcPatternGetInteger(found.get(), FC_INDEX, 0, &index);
  if (!isGeneric(family)) {
    // fontconfig always answers with something; only an exact family counts here.
    bool same = false;
    for (int i = 0; FcPatternGetString(found.get(), FC_FAMILY, i, &gotFamily) == FcResultMatch;
         ++i) {
      if (absl::EqualsIgnoreCase(reinterpret_cast<const char*>(gotFamily), family)) same = true;
    }
    if (!same) return std::nullopt;
  }
  return FontFace{reinterpret_cast<const char*>(file), index};
}

}  // namespace

absl::StatusOr<FontFace> resolveFontFamily(std::string_view families, bool bold) {
  static const bool initialised = FcInit();
  if (!initialised) return absl::UnavailableError("fontconfig could not be initialised");
  for (absl::string_view name :
       absl::StrSplit(absl::string_view(families.data(), families.size()), ',')) {
    std::string family(absl::StripAsciiWhitespace(name));
    if (family.empty()) continue;
    if (std::optional<FontFace> face = match(family, bold)) return *face;
  }
  return absl::NotFoundError(absl::StrCat("no installed font among: ", std::string(families)));
}

absl::StatusOr<FontSet> resolveFontSet(std::string_view language) {
  const bool ja = language == "ja";
  const std::string cjk = ja ? "Noto Sans CJK JP" : "Noto Sans CJK SC";
  // The title family list names the Chinese serif faces; Japanese shapes its own glyphs.
  std::string title = "Songti SC, STSong, SimSun, Noto Serif CJK SC, Noto Serif SC, serif";
  if (ja) title = absl::StrReplaceAll(title, {{"Noto Serif CJK SC", "Noto Serif CJK JP"}});

  FontSet set;
  struct Want {
    FontFace* out;
    std::string families;
    bool bold;
  };
  const std::vector<Want> wants = {
      {&set.latin, "Noto Sans, DejaVu Sans, sans-serif", false},
      {&set.latinBold, "Noto Sans, DejaVu Sans, sans-serif", true},
      {&set.cjk, cjk + ", Noto Sans CJK SC, sans-serif", false},
      {&set.cjkBold, cjk + ", Noto Sans CJK SC, sans-serif", true},
      {&set.serifTitle, title, true},
      {&set.mono, "DejaVu Sans Mono, Noto Sans Mono, monospace", false},
      {&set.monoBold, "DejaVu Sans Mono, Noto Sans Mono, monospace", true},
  };
  for (const Want& w : wants) {
    absl::StatusOr<FontFace> face = resolveFontFamily(w.families, w.bold);
    if (!face.ok()) return face.status();
    *w.out = *face;
  }
  return set;
}

}  // namespace mirkle::platform

/*
 * Answers two questions through fontconfig: which installed file holds a wanted family, and which
 * further faces draw characters the chosen ones lack. Resolving a set runs each comma-separated
 * family list through a match that takes the first installed name. The fallback search compares
 * the primary faces' character sets with the wanted code points, then walks one preference-sorted
 * font list for the characters not looked up before. Character sets and search results stay in the
 * finder's two maps, so repeated calls with the same faces and characters do no new queries.
 */
#include "platform/font_files.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_replace.h"
#include "absl/strings/str_split.h"

namespace mirkle::platform {
namespace {

// Strings and character sets read out of a pattern belong to it, so they must be copied before
// this deleter runs.
struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

bool isGeneric(std::string_view family) {
  return family == "serif" || family == "sans-serif" || family == "monospace";
}

// The static runs FcInit once, on first use, and keeps its result; a failed start is not tried
// again.
bool fontconfigReady() {
  static const bool initialised = FcInit();
  return initialised;
}

// Builds a query for an upright face, lets fontconfig choose the nearest one, then rejects the
// answer if a named family was asked for and another came back. Weight is not checked, so a bold
// request may yield a regular face of the right family.
std::optional<FontFace> match(const std::string& family, bool bold) {
  Pattern pat(FcPatternCreate());
  FcPatternAddString(pat.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pat.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat.get(), FC_SLANT, FC_SLANT_ROMAN);
  // Both substitutions have to come before the match: they add the user's configuration rules and
  // fill in defaults for properties the query leaves open.
  FcConfigSubstitute(nullptr, pat.get(), FcMatchPattern);
  FcDefaultSubstitute(pat.get());
  FcResult result = FcResultNoMatch;
  Pattern found(FcFontMatch(nullptr, pat.get(), &result));
  if (!found || result != FcResultMatch) return std::nullopt;
  FcChar8* file = nullptr;
  FcChar8* gotFamily = nullptr;
  int index = 0;
  if (FcPatternGetString(found.get(), FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
  // Stays 0, the first face of the file, when the pattern carries no index.
  FcPatternGetInteger(found.get(), FC_INDEX, 0, &index);
  if (!isGeneric(family)) {
    // fontconfig always answers with something; only an exact family counts here.
    bool same = false;
    // A font can list several family names, for instance one per language, so the loop tries them
    // until fontconfig has no further one.
    for (int i = 0; FcPatternGetString(found.get(), FC_FAMILY, i, &gotFamily) == FcResultMatch;
         ++i) {
      if (absl::EqualsIgnoreCase(reinterpret_cast<const char*>(gotFamily), family)) same = true;
    }
    if (!same) return std::nullopt;
  }
  // Copies the path into a std::string while `found` still owns the original characters.
  return FontFace{reinterpret_cast<const char*>(file), index};
}

}  // namespace

// Tries the names from left to right and skips blank ones. With "Noto Sans, DejaVu Sans,
// sans-serif" and only DejaVu installed, the first name fails the family check and the second is
// returned.
absl::StatusOr<FontFace> resolveFontFamily(std::string_view families, bool bold) {
  if (!fontconfigReady()) return absl::UnavailableError("fontconfig could not be initialised");
  for (absl::string_view name :
       absl::StrSplit(absl::string_view(families.data(), families.size()), ',')) {
    std::string family(absl::StripAsciiWhitespace(name));
    if (family.empty()) continue;
    if (std::optional<FontFace> face = match(family, bold)) return *face;
  }
  return absl::NotFoundError(absl::StrCat("no installed font among: ", std::string(families)));
}

// Owns one reference to a fontconfig character set and gives it back on destruction.
struct FallbackFinder::Charset {
  FcCharSet* set = nullptr;  // null: not known to fontconfig
  ~Charset() {
    if (set != nullptr) FcCharSetDestroy(set);
  }
};

FallbackFinder::FallbackFinder() = default;
FallbackFinder::~FallbackFinder() = default;

// Looks the face up by file and index, and asks fontconfig only on the first call. A face
// fontconfig does not list is remembered too, with a null set, so callers must test `set`. The
// pointer stays valid for the finder's life, because entries are never removed.
const FallbackFinder::Charset* FallbackFinder::charsetOf(const FontFace& face) {
  auto key = std::make_pair(face.file, face.index);
  if (auto it = charsets_.find(key); it != charsets_.end()) return it->second.get();
  auto cs = std::make_unique<Charset>();
  if (fontconfigReady()) {
    // fontconfig's cache already knows every installed face's characters.
    Pattern pat(FcPatternCreate());
    FcPatternAddString(pat.get(), FC_FILE, reinterpret_cast<const FcChar8*>(face.file.c_str()));
    FcPatternAddInteger(pat.get(), FC_INDEX, face.index);
    FcObjectSet* objects = FcObjectSetBuild(FC_CHARSET, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pat.get(), objects);
    FcObjectSetDestroy(objects);
    if (fonts != nullptr) {
      FcCharSet* chars = nullptr;
      if (fonts->nfont > 0 &&
          FcPatternGetCharSet(fonts->fonts[0], FC_CHARSET, 0, &chars) == FcResultMatch) {
        // Takes a reference of its own, since `chars` belongs to `fonts`, which is destroyed just
        // below.
        cs->set = FcCharSetCopy(chars);
      }
      FcFontSetDestroy(fonts);
    }
  }
  return charsets_.emplace(key, std::move(cs)).first->second.get();
}

// Works in three steps: collect the characters no primary face has, look up those not yet in
// found_, then turn the answers into a list of distinct faces. If two missing Thai letters are
// found in the same face, that face is returned once.
std::vector<FontFace> FallbackFinder::find(const std::vector<FontFace>& primary,
                                           const std::set<char32_t>& codePoints) {
  std::vector<const Charset*> own;
  for (const FontFace& face : primary) {
    const Charset* cs = charsetOf(face);
    // Without the faces' own characters nothing can be said to be missing.
    if (cs->set == nullptr) return {};
    own.push_back(cs);
  }
  auto covered = [&](char32_t c) {
    for (const Charset* cs : own) {
      if (FcCharSetHasChar(cs->set, c)) return true;
    }
    return false;
  };
  std::vector<char32_t> missing;
  for (char32_t c : codePoints) {
    // Control characters below 0x20 have nothing to draw, so they never start a search.
    if (c >= 0x20 && !covered(c)) missing.push_back(c);
  }

  // One sorted list of the installed fonts for every character not looked up yet: each takes
  // the first font in fontconfig's order of preference that has it.
  FcCharSet* unseen = FcCharSetCreate();
  // found_ also holds characters that were found nowhere, so they are not searched for again.
  for (char32_t c : missing) {
    if (!found_.contains(c)) FcCharSetAddChar(unseen, c);
  }
  // Sorting the installed fonts is the costly step; it is skipped when earlier calls have answered
  // for all missing characters.
  if (FcCharSetCount(unseen) > 0 && fontconfigReady()) {
    Pattern pat(FcPatternCreate());
    FcPatternAddString(pat.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    // Asking for the unseen characters lets coverage count in the order of preference, beside the
    // sans-serif family.
    FcPatternAddCharSet(pat.get(), FC_CHARSET, unseen);
    FcConfigSubstitute(nullptr, pat.get(), FcMatchPattern);
    FcDefaultSubstitute(pat.get());
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(nullptr, pat.get(), FcTrue, nullptr, &result);
    for (int i = 0; sorted != nullptr && i < sorted->nfont; ++i) {
      FcPattern* font = sorted->fonts[i];
      FcChar8* file = nullptr;
      FcCharSet* chars = nullptr;
      FcBool scalable = FcFalse;
      FcBool color = FcFalse;
      int index = 0;
      if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
          FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch) {
        continue;
      }
      // The atlas renders outlines in one colour: bitmap and colour (emoji) faces draw nothing.
      FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
      FcPatternGetBool(font, FC_COLOR, 0, &color);
      if (!scalable || color) continue;
      FcPatternGetInteger(font, FC_INDEX, 0, &index);
      for (char32_t c : missing) {
        // The contains test makes the first suitable font win: later fonts in the list cannot
        // replace an entry.
        if (!found_.contains(c) && FcCharSetHasChar(chars, c)) {
          found_[c] = FontFace{reinterpret_cast<const char*>(file), index};
        }
      }
    }
    if (sorted != nullptr) FcFontSetDestroy(sorted);
  }
  FcCharSetDestroy(unseen);

  std::vector<FontFace> out;
  // Goes over all missing characters and not just the new ones, so faces found by earlier calls
  // are returned as well.
  for (char32_t c : missing) {
    const FontFace& face = found_[c];  // a character no font has is remembered as nowhere
    auto same = [&](const FontFace& f) { return f.file == face.file && f.index == face.index; };
    if (!face.file.empty() && std::find_if(out.begin(), out.end(), same) == out.end()) {
      out.push_back(face);
    }
  }
  return out;
}

// Only the exact code "ja" selects Japanese shapes; any other value, including an empty one, takes
// the Chinese faces.
absl::StatusOr<FontSet> resolveFontSet(std::string_view language) {
  const bool ja = language == "ja";
  const std::string cjk = ja ? "Noto Sans CJK JP" : "Noto Sans CJK SC";
  // The title family list names the Chinese serif faces; Japanese shapes its own glyphs.
  std::string title = "Songti SC, STSong, SimSun, Noto Serif CJK SC, Noto Serif SC, serif";
  if (ja) title = absl::StrReplaceAll(title, {{"Noto Serif CJK SC", "Noto Serif CJK JP"}});

  FontSet set;
  // Ties a member of `set` to the list it is resolved from; `out` points into the local `set`,
  // which therefore has to outlive the loop.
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
    // One unresolved face fails the whole set, so a caller never receives a partly filled one.
    // Each list ends in a generic name, which accepts whatever fontconfig offers.
    if (!face.ok()) return face.status();
    *w.out = *face;
  }
  return set;
}

}  // namespace mirkle::platform

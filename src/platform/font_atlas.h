#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "absl/status/status.h"
#include "platform/font_files.h"
#include "platform/glyph_cache.h"

namespace mirkle::platform {

// Which faces one atlas entry is made of.
enum class FontStyle { Sans, SansBold, SansItalic, SerifTitle, Mono, MonoBold };

// Which characters an entry holds.
enum class FontCoverage {
  All,       // every character added
  Ascii,     // printable ASCII only, whatever text was added
  Initials,  // printable ASCII and the initials added (large letters of players' names)
};

struct FontEntrySpec {
  float size;  // in points
  FontStyle style;
  FontCoverage coverage = FontCoverage::All;
};

// Owns the glyph coverage of the ImGui font atlas. ImGui 1.86 bakes glyphs ahead of time,
// so the atlas holds exactly the code points mirkle can show; views and services add text
// whose characters may be new (card names, player names), and the loop rebuilds the atlas
// between frames when the set grew. Font files are mapped once and shared by every rebuild, and
// glyphs are rendered once and kept, so a rebuild for a few new characters renders only those.
class FontAtlas {
 public:
  explicit FontAtlas(std::vector<FontEntrySpec> entries);
  ~FontAtlas();
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  // Changes the faces (the CJK shapes follow the interface language).
  void setFontSet(const FontSet& set);

  // Adds every code point of UTF-8 text (invalid bytes are skipped).
  void addText(std::string_view utf8);
  void addCodePoints(const std::vector<char32_t>& codePoints);
  // Adds characters that the Initials entries draw too.
  void addInitials(const std::vector<char32_t>& codePoints);

  bool needsRebuild(float scale) const { return dirty_ || scale != builtScale_; }
  size_t codePointCount() const { return codePoints_.size(); }
  // Glyphs rendered so far (a glyph kept from an earlier build is not rendered again).
  int64_t glyphsRendered() const { return glyphs_.rendered(); }

  // Clears `atlas` and bakes every entry at `scale` pixels per point. Returns the fonts in
  // entry order (valid until the next build). The atlas reads the font files in place: call
  // release() before it is cleared or destroyed by anyone else.
  absl::StatusOr<std::vector<ImFont*>> build(ImFontAtlas* atlas, float scale);

  // Takes the font files back from `atlas`, which must not use them afterwards.
  void release(ImFontAtlas* atlas);

 private:
  struct Mapped;
  // One face of an entry, with the FreeType builder flags it is drawn with.
  struct Layer {
    FontFace face;
    unsigned flags = 0;
  };
  const Mapped* map(const FontFace& face);
  // The faces an entry draws with, in the order a character is looked for in them; the
  // fallback faces come last.
  std::vector<Layer> layersOf(const FontEntrySpec& entry,
                              const std::vector<FontFace>& fallbacks) const;

  std::vector<FontEntrySpec> entries_;
  FontSet set_;
  std::set<char32_t> codePoints_;
  std::set<char32_t> initials_;
  // Finds installed faces for characters the set's faces lack.
  FallbackFinder fallback_;
  std::map<std::string, std::unique_ptr<Mapped>> files_;
  // After the mapped files: its faces read them until it is gone.
  GlyphCache glyphs_;
  bool dirty_ = true;
  float builtScale_ = 0;
};

}  // namespace mirkle::platform

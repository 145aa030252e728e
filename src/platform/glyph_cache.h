#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace mirkle::platform {

// One glyph as FreeType rendered it: its coverage bitmap and where it sits from the pen.
struct CachedGlyph {
  int width = 0;
  int height = 0;
  int offsetX = 0;  // from the pen to the bitmap's left edge
  int offsetY = 0;  // from the baseline up to the bitmap's top edge, negated (usually < 0)
  float advanceX = 0;
  std::vector<uint8_t> alpha;  // width × height
};

// Glyphs rendered once and kept between font atlas builds, so that a build after a few new
// characters (a player's name) renders only those and copies the rest. Rendering follows ImGui's
// FreeType builder exactly (size request, light hinting, synthetic bold and slant), so a glyph
// looks and sits the same whichever way it reached the atlas. What a build did not use is
// dropped at its end: a language change does not keep the old faces' glyphs.
class GlyphCache {
 public:
  class Face;

  GlyphCache();
  ~GlyphCache();
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  // The face `index` of the font file at `data` (which must stay mapped while the cache lives)
  // at the pixel height ImGui would use for `pixels`; null when FreeType cannot read it.
  Face* face(const std::string& file, const void* data, size_t size, int index, float pixels,
             unsigned builderFlags);
  // The baseline's distance from the top of a line, as ImGui places glyphs of a font whose
  // first face this is.
  static float ascent(const Face& face);
  // The descender below the baseline (negative), as ImGui keeps it.
  static float descent(const Face& face);
  // The face's glyph for `c`, rendered at most once; null when the face has none.
  const CachedGlyph* glyph(Face& face, char32_t c);

  // A build starts and ends: faces and glyphs the build did not ask for are dropped at its end.
  void beginBuild();
  void endBuild();

  // Glyphs rendered since the cache was made (each render, not each use).
  int64_t rendered() const { return rendered_; }

 private:
  struct Library;
  std::unique_ptr<Library> library_;
  using Key = std::tuple<std::string, int, uint32_t, unsigned>;
  std::map<Key, std::unique_ptr<Face>> faces_;
  uint64_t build_ = 0;
  int64_t rendered_ = 0;
};

}  // namespace mirkle::platform

#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "platform/baked_atlas.h"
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

// Owns the glyph coverage of the ImGui font atlas. ImGui 1.86 bakes glyphs ahead of time, so
// the atlas holds exactly the code points mirkle can show; views and services add text whose
// characters may be new (card names, player names), and the loop rebuilds the atlas between
// frames when the set grew. The atlas is made here, not by ImGui: FreeType renders each glyph
// once onto a single-channel sheet, a rebuild copies the glyphs it already has, and with a cache
// file the sheet of the last run is taken from disk when it holds every character wanted.
class FontAtlas {
 public:
  explicit FontAtlas(std::vector<FontEntrySpec> entries);
  ~FontAtlas();
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  // Changes the faces (the CJK shapes follow the interface language).
  void setFontSet(const FontSet& set);
  // Where the sheet of scale 1 is kept between runs. A sheet of another scale is kept beside it,
  // the scale in its name ("atlas-en@1.50x.bin"), so that going back to a size takes its sheet
  // from disk; the few sheets used last are kept.
  void setCacheFile(std::filesystem::path file) { cacheFile_ = std::move(file); }
  // The file the sheet of `scale` is kept in; empty without a cache file.
  std::filesystem::path cacheFileFor(float scale) const;
  // Runs a cache write off the calling thread; none: written at once.
  void setSaveRunner(std::function<void(std::function<void()>)> run) {
    saveRunner_ = std::move(run);
  }

  // Adds every code point of UTF-8 text (invalid bytes are skipped).
  void addText(std::string_view utf8);
  void addCodePoints(const std::vector<char32_t>& codePoints);
  // Adds characters that the Initials entries draw too.
  void addInitials(const std::vector<char32_t>& codePoints);

  bool needsRebuild(float scale) const;
  size_t codePointCount() const { return codePoints_.size(); }
  // Glyphs rendered so far (a glyph the atlas or its cache already had is not rendered again).
  int64_t glyphsRendered() const { return glyphs_.rendered(); }

  // Makes the sheet for `scale` (none: the cache's of scale 1, whatever its scale) without
  // touching ImGui, so on
  // any one thread at a time: kept when it holds every character, else taken from the cache
  // file when that does, else rendered (and the cache written).
  absl::Status prepare(std::optional<float> scale);
  // Prepares the sheet for `scale` (as prepare) and makes ImGui's fonts from it in `atlas`
  // (cleared first), which needs no ImGui context: the start-up does it off the UI thread.
  // Returns them in entry order, valid until the next build. The texture is the caller's, from
  // sheet().
  absl::StatusOr<std::vector<ImFont*>> build(ImFontAtlas* atlas, std::optional<float> scale);
  // The sheet last prepared; empty before.
  const BakedAtlas& sheet() const { return *baked_; }
  // The ImGui atlas the window's context draws with (it outlives the context).
  ImFontAtlas* imguiAtlas() { return &imgui_; }
  // The fonts of the last build and how many builds there were, so the window knows when to
  // make the texture again.
  const std::vector<ImFont*>& fonts() const { return fonts_; }
  int64_t builds() const { return builds_; }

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
  // What the pixels depend on besides the characters.
  std::string keyOf(const std::vector<FontFace>& fallbacks) const;
  bool holdsWanted(const BakedAtlas& a) const;
  absl::StatusOr<BakedAtlas> bake(float scale, const std::vector<FontFace>& fallbacks,
                                  const BakedAtlas* previous);
  void save(const std::string& key);
  void install(ImFontAtlas* atlas, std::vector<ImFont*>& fonts) const;

  std::vector<FontEntrySpec> entries_;
  FontSet set_;
  std::set<char32_t> codePoints_;
  std::set<char32_t> initials_;
  // The characters the sheet at hand holds: adding one of these needs no rebuild.
  std::set<char32_t> held_;
  std::set<char32_t> heldInitials_;
  std::filesystem::path cacheFile_;
  std::function<void(std::function<void()>)> saveRunner_;
  // Finds installed faces for characters the set's faces lack.
  FallbackFinder fallback_;
  std::map<std::string, std::unique_ptr<Mapped>> files_;
  // After the mapped files: its faces read them until it is gone.
  GlyphCache glyphs_;
  std::shared_ptr<const BakedAtlas> baked_;
  std::string bakedKey_;
  bool setChanged_ = true;
  // A character was added that the sheet at hand lacks.
  bool uncovered_ = true;
  bool installed_ = false;
  ImFontAtlas imgui_;
  std::vector<ImFont*> fonts_;
  int64_t builds_ = 0;
};

}  // namespace mirkle::platform

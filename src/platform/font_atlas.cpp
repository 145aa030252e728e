#include "platform/font_atlas.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <imgui_freetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "platform/atlas_cache.h"
#include "platform/log.h"

namespace mirkle::platform {

// A font file mapped read-only; FreeType reads the faces straight from it.
struct FontAtlas::Mapped {
  void* data = MAP_FAILED;
  size_t size = 0;
  ~Mapped() {
    if (data != MAP_FAILED) munmap(data, size);
  }
};

FontAtlas::FontAtlas(std::vector<FontEntrySpec> entries)
    : entries_(std::move(entries)), baked_(std::make_shared<BakedAtlas>()) {
  for (char32_t c = 0x20; c < 0x7F; ++c) codePoints_.insert(c);
  codePoints_.insert(0xFFFD);
}

FontAtlas::~FontAtlas() = default;

void FontAtlas::setFontSet(const FontSet& set) {
  set_ = set;
  setChanged_ = true;
}

bool FontAtlas::needsRebuild(float scale) const {
  return !installed_ || setChanged_ || uncovered_ || baked_->scale != scale;
}

namespace {

// This ImGui build stores glyphs as 16-bit code points.
bool drawable(char32_t c) { return c >= 0x20 && c <= 0xFFFF && (c < 0xD800 || c > 0xDFFF); }

}  // namespace

void FontAtlas::addCodePoints(const std::vector<char32_t>& codePoints) {
  for (char32_t c : codePoints) {
    if (drawable(c) && codePoints_.insert(c).second && !held_.contains(c)) uncovered_ = true;
  }
}

void FontAtlas::addInitials(const std::vector<char32_t>& codePoints) {
  addCodePoints(codePoints);
  for (char32_t c : codePoints) {
    if (drawable(c) && c > 0x7E && initials_.insert(c).second && !heldInitials_.contains(c)) {
      uncovered_ = true;
    }
  }
}

void FontAtlas::addText(std::string_view s) {
  std::vector<char32_t> cps;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
      ++i;
      continue;
    }
    char32_t c = len == 1 ? b : b & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      auto cb = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((cb & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (cb & 0x3F);
    }
    i += ok ? static_cast<size_t>(len) : 1;
    if (ok) cps.push_back(c);
  }
  addCodePoints(cps);
}

const FontAtlas::Mapped* FontAtlas::map(const FontFace& face) {
  auto it = files_.find(face.file);
  if (it != files_.end()) return it->second.get();
  auto m = std::make_unique<Mapped>();
  int fd = ::open(face.file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
      m->size = static_cast<size_t>(st.st_size);
      m->data = ::mmap(nullptr, m->size, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    ::close(fd);
  }
  if (m->data == MAP_FAILED) return nullptr;
  return files_.emplace(face.file, std::move(m)).first->second.get();
}

std::vector<FontAtlas::Layer> FontAtlas::layersOf(const FontEntrySpec& e,
                                                  const std::vector<FontFace>& fallbacks) const {
  if (e.coverage == FontCoverage::Ascii) {
    const FontFace& face = e.style == FontStyle::MonoBold ? set_.monoBold
                           : e.style == FontStyle::Mono   ? set_.mono
                                                          : set_.latinBold;
    return {{face}};
  }
  constexpr unsigned kBold = ImGuiFreeTypeBuilderFlags_Bold;
  constexpr unsigned kOblique = ImGuiFreeTypeBuilderFlags_Oblique;
  std::vector<Layer> layers;
  unsigned fallbackFlags = 0;
  switch (e.style) {
    case FontStyle::Sans:
      layers = {{set_.latin}, {set_.cjk}};
      break;
    case FontStyle::SansBold:
      layers = {{set_.latinBold}, {set_.cjkBold}};
      // Fallback faces come in one weight; FreeType emboldens them.
      fallbackFlags = kBold;
      break;
    case FontStyle::SansItalic:
      // No italic face is installed with the CJK fonts; FreeType slants the regular one.
      layers = {{set_.latin, kOblique}, {set_.cjk, kOblique}};
      fallbackFlags = kOblique;
      break;
    case FontStyle::SerifTitle:
      // The serif CJK faces lack a few spaces and signs that formatted numbers use.
      layers = {{set_.serifTitle}, {set_.cjkBold}, {set_.latinBold}};
      fallbackFlags = kBold;
      break;
    case FontStyle::MonoBold:
      layers = {{set_.monoBold}, {set_.latinBold}, {set_.cjkBold}};
      fallbackFlags = kBold;
      break;
    case FontStyle::Mono:
      layers = {{set_.mono}, {set_.latin}, {set_.cjk}};
      break;
  }
  for (const FontFace& face : fallbacks) layers.push_back({face, fallbackFlags});
  return layers;
}

namespace {

// ImGui's own choice of texture width for a given glyph surface.
int textureWidthFor(int64_t surface) {
  const double side = std::sqrt(static_cast<double>(surface)) + 1;
  return side >= 4096 * 0.7 ? 4096 : side >= 2048 * 0.7 ? 2048 : side >= 1024 * 0.7 ? 1024 : 512;
}

// The tallest sheet a driver is sure to take.
constexpr int kMaxSheetHeight = 16384;

// One glyph on its way onto the sheet: its coverage rows, wherever they come from (the sheet
// of the atlas at hand, or FreeType), and its place in its font's table.
struct Piece {
  const uint8_t* rows;
  int pitch;
  BakedGlyph* glyph;
};

// Lays the pieces out in rows, tallest first, each a pixel apart, on a sheet `width` wide;
// returns the sheet's height. Tens of thousands of glyphs take a sort and a walk, where a
// general rectangle packer would take a noticeable part of a second.
int layOutSheet(std::vector<Piece>& pieces, int width) {
  std::vector<Piece*> order;
  order.reserve(pieces.size());
  for (Piece& p : pieces) order.push_back(&p);
  std::stable_sort(order.begin(), order.end(), [](const Piece* a, const Piece* b) {
    return a->glyph->height > b->glyph->height;
  });
  int x = 0;
  int y = 0;
  int rowHeight = 0;
  for (Piece* p : order) {
    const int w = p->glyph->width + 1;
    if (x + w > width && x > 0) {
      y += rowHeight;
      x = 0;
      rowHeight = 0;
    }
    p->glyph->x = static_cast<uint16_t>(x);
    p->glyph->y = static_cast<uint16_t>(y);
    x += w;
    rowHeight = std::max(rowHeight, p->glyph->height + 1);
  }
  return y + rowHeight;
}

// ImGui draws thick anti-aliased lines from these rows, as its own atlas bakes them: row n
// holds n covered texels in the middle.
constexpr int kLinesW = IM_DRAWLIST_TEX_LINES_WIDTH_MAX + 2;
constexpr int kLinesH = IM_DRAWLIST_TEX_LINES_WIDTH_MAX + 1;

std::vector<uint8_t> lineRows() {
  std::vector<uint8_t> rows(static_cast<size_t>(kLinesW) * kLinesH, 0);
  for (int n = 0; n < kLinesH; ++n) {
    std::fill_n(rows.begin() + n * kLinesW + (kLinesW - n) / 2, n, uint8_t{0xFF});
  }
  return rows;
}

const BakedGlyph* findGlyph(const BakedFont& font, char32_t c) {
  auto it = std::lower_bound(font.glyphs.begin(), font.glyphs.end(), c,
                             [](const BakedGlyph& g, char32_t v) { return g.c < v; });
  return it != font.glyphs.end() && it->c == c ? &*it : nullptr;
}

std::vector<char32_t> sortedUnion(const std::set<char32_t>& a, const std::vector<char32_t>& b) {
  std::vector<char32_t> out;
  out.reserve(a.size() + b.size());
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

bool contains(const std::vector<char32_t>& sorted, char32_t c) {
  return std::binary_search(sorted.begin(), sorted.end(), c);
}

// The characters an entry holds of those an atlas was made for.
std::vector<char32_t> charactersOf(FontCoverage coverage, const BakedAtlas& a) {
  if (coverage == FontCoverage::All) return a.codePoints;
  std::vector<char32_t> out;
  for (char32_t c = 0x20; c < 0x7F; ++c) out.push_back(c);
  if (coverage == FontCoverage::Initials)
    out.insert(out.end(), a.initials.begin(), a.initials.end());
  return out;
}

std::string fileStamp(const std::string& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  const auto time = std::filesystem::last_write_time(file, ec);
  return absl::StrCat(file, ":", ec ? 0 : size, ":", ec ? 0 : time.time_since_epoch().count());
}

}  // namespace

std::string FontAtlas::keyOf(const std::vector<FontFace>& fallbacks) const {
  std::string key = "faces";
  for (const FontFace* f : {&set_.latin, &set_.latinBold, &set_.cjk, &set_.cjkBold,
                            &set_.serifTitle, &set_.mono, &set_.monoBold}) {
    absl::StrAppend(&key, "|", fileStamp(f->file), "#", f->index);
  }
  for (const FontFace& f : fallbacks) absl::StrAppend(&key, "|", fileStamp(f.file), "#", f.index);
  absl::StrAppend(&key, "|entries");
  for (const FontEntrySpec& e : entries_) {
    absl::StrAppend(&key, "|", e.size, ":", static_cast<int>(e.style), ":",
                    static_cast<int>(e.coverage));
  }
  return key;
}

bool FontAtlas::holdsWanted(const BakedAtlas& a) const {
  return a.fonts.size() == entries_.size() &&
         std::includes(a.codePoints.begin(), a.codePoints.end(), codePoints_.begin(),
                       codePoints_.end()) &&
         std::includes(a.initials.begin(), a.initials.end(), initials_.begin(), initials_.end());
}

absl::Status FontAtlas::prepare(std::optional<float> scale) {
  const std::vector<FontFace> fallbacks = fallback_.find({set_.latin, set_.cjk}, codePoints_);
  const std::string key = keyOf(fallbacks);
  auto fits = [&](const BakedAtlas& a) { return !scale || *scale == a.scale; };
  const bool same = !baked_->fonts.empty() && bakedKey_ == key && fits(*baked_);
  setChanged_ = false;
  if (same && holdsWanted(*baked_)) {
    uncovered_ = false;
    return absl::OkStatus();
  }

  // The last run's sheet, when it was made from these faces: used whole when it holds every
  // character, else its glyphs are copied rather than rendered again.
  std::shared_ptr<const BakedAtlas> previous = same ? baked_ : nullptr;
  if (!same && !cacheFile_.empty()) {
    absl::StatusOr<BakedAtlas> cached = readAtlasCache(cacheFileFor(scale.value_or(1)), key);
    if (cached.ok() && fits(*cached) && cached->fonts.size() == entries_.size()) {
      previous = std::make_shared<const BakedAtlas>(*std::move(cached));
    } else if (!cached.ok() && !absl::IsNotFound(cached.status()) &&
               !absl::IsFailedPrecondition(cached.status())) {
      logf("font cache: {}; made again", cached.status().message());
    }
  }
  const bool render = previous == nullptr || !holdsWanted(*previous);
  if (render) {
    absl::StatusOr<BakedAtlas> made =
        bake(scale.value_or(previous ? previous->scale : 1.0f), fallbacks, previous.get());
    if (!made.ok()) return made.status();
    previous = std::make_shared<const BakedAtlas>(*std::move(made));
  }
  baked_ = std::move(previous);
  bakedKey_ = key;
  if (render) save(key);
  held_ = std::set<char32_t>(baked_->codePoints.begin(), baked_->codePoints.end());
  heldInitials_ = std::set<char32_t>(baked_->initials.begin(), baked_->initials.end());
  uncovered_ = false;
  installed_ = false;
  return absl::OkStatus();
}

absl::StatusOr<BakedAtlas> FontAtlas::bake(float scale, const std::vector<FontFace>& fallbacks,
                                           const BakedAtlas* previous) {
  BakedAtlas out;
  out.scale = scale;
  out.codePoints =
      sortedUnion(codePoints_, previous ? previous->codePoints : std::vector<char32_t>{});
  out.initials = sortedUnion(initials_, previous ? previous->initials : std::vector<char32_t>{});
  out.fonts.resize(entries_.size());
  glyphs_.beginBuild();

  std::vector<Piece> pieces;
  int64_t surface = 0;
  static const uint8_t kWhite[4] = {255, 255, 255, 255};
  BakedGlyph white{.width = 2, .height = 2};
  pieces.push_back({kWhite, 2, &white});
  static const std::vector<uint8_t> kLineRows = lineRows();
  BakedGlyph lines{.width = kLinesW, .height = kLinesH};
  pieces.push_back({kLineRows.data(), kLinesW, &lines});
  for (size_t i = 0; i < entries_.size(); ++i) {
    const FontEntrySpec& e = entries_[i];
    BakedFont& font = out.fonts[i];
    font.size = e.size * scale;
    const BakedFont* before = previous ? &previous->fonts[i] : nullptr;
    const std::vector<char32_t> wasMadeFor =
        previous ? charactersOf(e.coverage, *previous) : std::vector<char32_t>{};
    // FreeType's faces are opened only when a glyph has to be rendered.
    std::vector<GlyphCache::Face*> faces;
    bool opened = false;
    auto open = [&] {
      if (opened) return !faces.empty();
      opened = true;
      for (const Layer& layer : layersOf(e, fallbacks)) {
        const Mapped* m = map(layer.face);
        if (m == nullptr) continue;
        GlyphCache::Face* face =
            glyphs_.face(layer.face.file, m->data, m->size, layer.face.index, font.size,
                         layer.flags | ImGuiFreeTypeBuilderFlags_LightHinting);
        if (face != nullptr) faces.push_back(face);
      }
      return !faces.empty();
    };
    if (before != nullptr) {
      font.ascent = before->ascent;
      font.descent = before->descent;
    } else if (open()) {
      font.ascent = GlyphCache::ascent(*faces.front());
      font.descent = GlyphCache::descent(*faces.front());
    } else {
      glyphs_.endBuild();
      return absl::UnavailableError(absl::StrCat("no usable font file for entry ", i));
    }
    const int baseline = static_cast<int>(std::lround(font.ascent));
    const std::vector<char32_t> chars = charactersOf(e.coverage, out);
    font.glyphs.reserve(chars.size());
    std::vector<const uint8_t*> rows;
    std::vector<int> pitches;
    for (char32_t c : chars) {
      if (const BakedGlyph* g = before ? findGlyph(*before, c) : nullptr) {
        font.glyphs.push_back(*g);
        rows.push_back(previous->pixels.data() + static_cast<size_t>(g->y) * previous->width +
                       g->x);
        pitches.push_back(previous->width);
        continue;
      }
      // The sheet at hand was made for it and has none: no face has it.
      if (before != nullptr && contains(wasMadeFor, c)) continue;
      if (!open()) continue;
      for (GlyphCache::Face* face : faces) {
        if (const CachedGlyph* g = glyphs_.glyph(*face, c)) {
          font.glyphs.push_back({.c = static_cast<uint32_t>(c),
                                 .width = static_cast<uint16_t>(g->width),
                                 .height = static_cast<uint16_t>(g->height),
                                 .offsetX = static_cast<int16_t>(g->offsetX),
                                 .offsetY = static_cast<int16_t>(g->offsetY + baseline),
                                 .advance = g->advanceX});
          rows.push_back(g->alpha.data());
          pitches.push_back(g->width);
          break;
        }
      }
    }
    for (size_t k = 0; k < font.glyphs.size(); ++k) {
      const BakedGlyph& g = font.glyphs[k];
      surface += int64_t{g.width + 1} * (g.height + 1);
      pieces.push_back({rows[k], pitches[k], &font.glyphs[k]});
    }
  }

  out.width = textureWidthFor(surface);
  out.height = layOutSheet(pieces, out.width);
  if (out.height > kMaxSheetHeight) {
    glyphs_.endBuild();
    return absl::ResourceExhaustedError(absl::StrCat("font atlas: ", out.height, " rows"));
  }
  out.whiteX = white.x;
  out.whiteY = white.y;
  out.linesX = lines.x;
  out.linesY = lines.y;
  out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
  for (const Piece& p : pieces) {
    for (int y = 0; y < p.glyph->height; ++y) {
      std::memcpy(out.pixels.data() + static_cast<size_t>(p.glyph->y + y) * out.width + p.glyph->x,
                  p.rows + static_cast<size_t>(y) * p.pitch, p.glyph->width);
    }
  }
  glyphs_.endBuild();
  return out;
}

std::filesystem::path FontAtlas::cacheFileFor(float scale) const {
  if (cacheFile_.empty() || scale == 1) return cacheFile_;
  return cacheFile_.parent_path() / absl::StrCat(cacheFile_.stem().string(), "@",
                                                 absl::StrFormat("%.2f", scale), "x",
                                                 cacheFile_.extension().string());
}

namespace {

// The sheets of other scales beside `file` beyond the few used last go; the file of scale 1
// stays.
void keepRecentSheets(const std::filesystem::path& file) {
  constexpr size_t kKept = 3;
  const std::string prefix = file.stem().string() + "@";
  std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> sheets;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix) || entry.path().extension() != file.extension()) continue;
    sheets.emplace_back(entry.last_write_time(ec), entry.path());
  }
  if (sheets.size() <= kKept) return;
  std::sort(sheets.begin(), sheets.end(), [](const auto& a, const auto& b) { return a > b; });
  for (size_t i = kKept; i < sheets.size(); ++i) std::filesystem::remove(sheets[i].second, ec);
}

}  // namespace

void FontAtlas::save(const std::string& key) {
  if (cacheFile_.empty()) return;
  auto write = [file = cacheFileFor(baked_->scale), base = cacheFile_, key, atlas = baked_] {
    if (absl::Status st = writeAtlasCache(file, key, *atlas); !st.ok()) {
      logf("font cache: {}", st.message());
    }
    keepRecentSheets(base);
  };
  if (saveRunner_) {
    saveRunner_(std::move(write));
  } else {
    write();
  }
}

void FontAtlas::install(ImFontAtlas* atlas, std::vector<ImFont*>& fonts) const {
  const BakedAtlas& b = *baked_;
  atlas->Clear();
  // No software cursors: the sheet holds the glyphs, a white block and the baked lines.
  atlas->Flags |= ImFontAtlasFlags_NoMouseCursors;
  atlas->TexWidth = b.width;
  atlas->TexHeight = b.height;
  const float tw = static_cast<float>(b.width);
  const float th = static_cast<float>(b.height);
  atlas->TexUvScale = ImVec2(1.0f / tw, 1.0f / th);
  atlas->TexUvWhitePixel = ImVec2((static_cast<float>(b.whiteX) + 0.5f) / tw,
                                  (static_cast<float>(b.whiteY) + 0.5f) / th);
  for (int n = 0; n < kLinesH; ++n) {
    const int left = (kLinesW - n) / 2;
    const float v = (static_cast<float>(b.linesY + n) + 0.5f) / th;
    atlas->TexUvLines[n] = ImVec4(static_cast<float>(b.linesX + left - 1) / tw, v,
                                  static_cast<float>(b.linesX + left + n + 1) / tw, v);
  }
  atlas->ConfigData.resize(static_cast<int>(b.fonts.size()), ImFontConfig());
  for (size_t i = 0; i < b.fonts.size(); ++i) {
    const BakedFont& f = b.fonts[i];
    ImFontConfig& cfg = atlas->ConfigData[static_cast<int>(i)];
    cfg.FontDataOwnedByAtlas = false;
    cfg.SizePixels = f.size;
    cfg.PixelSnapH = true;
    std::snprintf(cfg.Name, sizeof cfg.Name, "entry %zu, %.0f px", i, static_cast<double>(f.size));
    ImFont* font = IM_NEW(ImFont);
    atlas->Fonts.push_back(font);
    font->FontSize = f.size;
    font->Ascent = f.ascent;
    font->Descent = f.descent;
    font->ContainerAtlas = atlas;
    font->ConfigData = &cfg;
    font->ConfigDataCount = 1;
    font->Glyphs.reserve(static_cast<int>(f.glyphs.size()));
    for (const BakedGlyph& g : f.glyphs) {
      const float x0 = g.offsetX;
      const float y0 = g.offsetY;
      font->AddGlyph(nullptr, static_cast<ImWchar>(g.c), x0, y0, x0 + g.width, y0 + g.height,
                     g.x / tw, g.y / th, (g.x + g.width) / tw, (g.y + g.height) / th, g.advance);
    }
    font->BuildLookupTable();
    fonts.push_back(font);
  }
  atlas->TexReady = true;
}

absl::StatusOr<std::vector<ImFont*>> FontAtlas::build(ImFontAtlas* atlas,
                                                      std::optional<float> scale) {
  if (!scale || needsRebuild(*scale)) {
    if (absl::Status st = prepare(scale); !st.ok()) return st;
  }
  std::vector<ImFont*> fonts;
  install(atlas, fonts);
  installed_ = true;
  fonts_ = fonts;
  ++builds_;
  return fonts;
}

}  // namespace mirkle::platform

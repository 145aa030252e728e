#include "platform/font_atlas.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <imgui_freetype.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "absl/strings/str_cat.h"

namespace mirkle::platform {

// A font file mapped read-only; FreeType reads the faces straight from it.
struct FontAtlas::Mapped {
  void* data = MAP_FAILED;
  size_t size = 0;
  ~Mapped() {
    if (data != MAP_FAILED) munmap(data, size);
  }
};

FontAtlas::FontAtlas(std::vector<FontEntrySpec> entries) : entries_(std::move(entries)) {
  for (char32_t c = 0x20; c < 0x7F; ++c) codePoints_.insert(c);
  codePoints_.insert(0xFFFD);
}

FontAtlas::~FontAtlas() = default;

void FontAtlas::setFontSet(const FontSet& set) {
  set_ = set;
  dirty_ = true;
}

namespace {

// This ImGui build stores glyphs as 16-bit code points.
bool drawable(char32_t c) { return c >= 0x20 && c <= 0xFFFF && (c < 0xD800 || c > 0xDFFF); }

}  // namespace

void FontAtlas::addCodePoints(const std::vector<char32_t>& codePoints) {
  for (char32_t c : codePoints) {
    if (drawable(c) && codePoints_.insert(c).second) dirty_ = true;
  }
}

void FontAtlas::addInitials(const std::vector<char32_t>& codePoints) {
  addCodePoints(codePoints);
  for (char32_t c : codePoints) {
    if (drawable(c) && c > 0x7E && initials_.insert(c).second) dirty_ = true;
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

void FontAtlas::release(ImFontAtlas* atlas) {
  for (ImFontConfig& cfg : atlas->ConfigData) {
    for (const auto& [file, mapped] : files_) {
      if (cfg.FontData == mapped->data) {
        cfg.FontData = nullptr;
        cfg.FontDataOwnedByAtlas = false;
      }
    }
  }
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

// One glyph of an entry on its way into the atlas, and where it sits on the glyph sheet.
struct SheetGlyph {
  ImFont* font;
  char32_t c;
  float baseline;
  const CachedGlyph* glyph;
  int x = 0;
  int y = 0;
};

// Lays the glyphs out in rows, tallest first, each a pixel apart, on a sheet `width` wide;
// returns the sheet's height. Tens of thousands of glyphs take a sort and a walk, where a
// general rectangle packer would take a noticeable part of a second.
int layOutSheet(std::vector<SheetGlyph>& glyphs, int width) {
  std::vector<SheetGlyph*> order;
  order.reserve(glyphs.size());
  for (SheetGlyph& g : glyphs) order.push_back(&g);
  std::stable_sort(order.begin(), order.end(), [](const SheetGlyph* a, const SheetGlyph* b) {
    return a->glyph->height > b->glyph->height;
  });
  int x = 0;
  int y = 0;
  int rowHeight = 0;
  for (SheetGlyph* g : order) {
    const int w = g->glyph->width + 1;
    if (x + w > width && x > 0) {
      y += rowHeight;
      x = 0;
      rowHeight = 0;
    }
    g->x = x;
    g->y = y;
    x += w;
    rowHeight = std::max(rowHeight, g->glyph->height + 1);
  }
  return y + rowHeight;
}

}  // namespace

absl::StatusOr<std::vector<ImFont*>> FontAtlas::build(ImFontAtlas* atlas, float scale) {
  const std::vector<FontFace> fallbacks = fallback_.find({set_.latin, set_.cjk}, codePoints_);
  release(atlas);
  atlas->Clear();
  atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  glyphs_.beginBuild();

  // ImGui makes each entry's font and its metrics from the entry's first face (rendering only
  // its space); every other glyph comes from the cache, on one sheet the atlas keeps room for.
  static const ImWchar kSpace[] = {0x20, 0x20, 0};
  std::vector<SheetGlyph> sheet;
  int64_t surface = 0;
  std::vector<ImFont*> fonts;
  for (const FontEntrySpec& e : entries_) {
    const float px = e.size * scale;
    const std::vector<Layer> layers = layersOf(e, fallbacks);
    std::vector<GlyphCache::Face*> faces;
    const Layer* first = nullptr;
    for (const Layer& layer : layers) {
      const Mapped* m = map(layer.face);
      if (m == nullptr) continue;
      GlyphCache::Face* face = glyphs_.face(layer.face.file, m->data, m->size, layer.face.index, px,
                                            layer.flags | atlas->FontBuilderFlags);
      if (face == nullptr) continue;
      if (first == nullptr) first = &layer;
      faces.push_back(face);
    }
    const int before = atlas->Fonts.Size;
    if (first != nullptr) {
      const Mapped* m = map(first->face);
      ImFontConfig cfg;
      // ImGui copies font data it does not own: 20 MB per CJK source. The mapping is lent as if
      // owned and taken back by release() before ImGui could free it.
      cfg.FontDataOwnedByAtlas = true;
      cfg.FontNo = first->face.index;
      cfg.PixelSnapH = true;
      cfg.OversampleH = 1;
      cfg.OversampleV = 1;
      cfg.FontBuilderFlags = first->flags;
      // Read-only mapping: the FreeType builder only reads font data.
      atlas->AddFontFromMemoryTTF(m->data, static_cast<int>(m->size), px, &cfg, kSpace);
    }
    if (atlas->Fonts.Size == before) {
      glyphs_.endBuild();
      return absl::UnavailableError(absl::StrCat("no usable font file for entry ", fonts.size()));
    }
    ImFont* font = atlas->Fonts.back();
    const float baseline = std::round(GlyphCache::ascent(*faces.front()));
    auto add = [&](char32_t c) {
      for (GlyphCache::Face* face : faces) {
        if (const CachedGlyph* g = glyphs_.glyph(*face, c)) {
          sheet.push_back({.font = font, .c = c, .baseline = baseline, .glyph = g});
          surface += static_cast<int64_t>(g->width + 1) * (g->height + 1);
          return;
        }
      }
    };
    if (e.coverage == FontCoverage::All) {
      for (char32_t c : codePoints_) {
        if (c != 0x20) add(c);
      }
    } else {
      for (char32_t c = 0x21; c < 0x7F; ++c) add(c);
      if (e.coverage == FontCoverage::Initials) {
        for (char32_t c : initials_) add(c);
      }
    }
    fonts.push_back(font);
  }

  const int width = textureWidthFor(surface);
  const int height = layOutSheet(sheet, width);
  atlas->TexDesiredWidth = width;
  const int sheetRect = height > 0 ? atlas->AddCustomRectRegular(width, height) : -1;
  const bool built = atlas->Build();
  glyphs_.endBuild();
  if (!built || atlas->TexPixelsAlpha8 == nullptr ||
      (sheetRect >= 0 && !atlas->CustomRects[sheetRect].IsPacked())) {
    return absl::InternalError("font atlas build failed");
  }
  if (sheetRect >= 0) {
    const ImFontAtlasCustomRect& r = atlas->CustomRects[sheetRect];
    const float tw = static_cast<float>(atlas->TexWidth);
    const float th = static_cast<float>(atlas->TexHeight);
    for (const SheetGlyph& s : sheet) {
      const CachedGlyph& g = *s.glyph;
      const int tx = r.X + s.x;
      const int ty = r.Y + s.y;
      const float x0 = static_cast<float>(g.offsetX);
      const float y0 = static_cast<float>(g.offsetY) + s.baseline;
      s.font->AddGlyph(nullptr, static_cast<ImWchar>(s.c), x0, y0, x0 + static_cast<float>(g.width),
                       y0 + static_cast<float>(g.height), static_cast<float>(tx) / tw,
                       static_cast<float>(ty) / th, static_cast<float>(tx + g.width) / tw,
                       static_cast<float>(ty + g.height) / th, g.advanceX);
      for (int y = 0; y < g.height; ++y) {
        std::memcpy(atlas->TexPixelsAlpha8 + static_cast<size_t>(ty + y) * atlas->TexWidth + tx,
                    g.alpha.data() + static_cast<size_t>(y) * g.width,
                    static_cast<size_t>(g.width));
      }
    }
  }
  for (ImFont* font : fonts) font->BuildLookupTable();
  dirty_ = false;
  builtScale_ = scale;
  return fonts;
}

}  // namespace mirkle::platform

#include "platform/glyph_cache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <cstring>
#include <optional>
#include <unordered_map>

#include <imgui_freetype.h>

namespace mirkle::platform {
namespace {

// ImGui's FreeType builder rounds every metric up to whole pixels this way.
long ceilPixels(FT_Pos x) { return ((x + 63) & -64) / 64; }

}  // namespace

// Closing the library also closes faces still open in it, so the cached faces must be gone first.
struct GlyphCache::Library {
  FT_Library ft = nullptr;
  ~Library() {
    if (ft != nullptr) FT_Done_FreeType(ft);
  }
};

class GlyphCache::Face {
 public:
  ~Face() {
    if (ft != nullptr) FT_Done_Face(ft);
  }
  FT_Face ft = nullptr;
  unsigned flags = 0;
  FT_Int32 loadFlags = 0;
  FT_Render_Mode renderMode = FT_RENDER_MODE_NORMAL;
  float ascender = 0;
  float descender = 0;
  uint64_t usedIn = 0;
  // Every character looked up; none where the face has no glyph. Nodes keep their place, so
  // the glyphs handed out stay valid while the face lives.
  std::unordered_map<char32_t, std::optional<CachedGlyph>> glyphs;
};

// A failed start leaves the handle null, and face() then answers null for any request.
GlyphCache::GlyphCache() : library_(std::make_unique<Library>()) {
  if (FT_Init_FreeType(&library_->ft) != 0) library_->ft = nullptr;
}

GlyphCache::~GlyphCache() {
  faces_.clear();  // before the library they were opened with
}

GlyphCache::Face* GlyphCache::face(const std::string& file, const void* data, size_t size,
                                   int index, float pixels, unsigned builderFlags) {
  if (library_->ft == nullptr) return nullptr;
  // ImGui asks FreeType for whole pixels, cut towards zero.
  const auto height = static_cast<uint32_t>(pixels);
  const Key key{file, index, height, builderFlags};
  if (auto it = faces_.find(key); it != faces_.end()) {
    it->second->usedIn = build_;
    return it->second.get();
  }
  auto f = std::make_unique<Face>();
  if (FT_New_Memory_Face(library_->ft, static_cast<const FT_Byte*>(data),
                         static_cast<FT_Long>(size), index, &f->ft) != 0) {
    f->ft = nullptr;
    return nullptr;
  }
  if (FT_Select_Charmap(f->ft, FT_ENCODING_UNICODE) != 0) return nullptr;
  f->flags = builderFlags;
  f->loadFlags = FT_LOAD_NO_BITMAP;
  if (builderFlags & ImGuiFreeTypeBuilderFlags_NoHinting) f->loadFlags |= FT_LOAD_NO_HINTING;
  if (builderFlags & ImGuiFreeTypeBuilderFlags_NoAutoHint) f->loadFlags |= FT_LOAD_NO_AUTOHINT;
  if (builderFlags & ImGuiFreeTypeBuilderFlags_ForceAutoHint) {
    f->loadFlags |= FT_LOAD_FORCE_AUTOHINT;
  }
  if (builderFlags & ImGuiFreeTypeBuilderFlags_LightHinting) {
    f->loadFlags |= FT_LOAD_TARGET_LIGHT;
  } else if (builderFlags & ImGuiFreeTypeBuilderFlags_MonoHinting) {
    f->loadFlags |= FT_LOAD_TARGET_MONO;
  } else {
    f->loadFlags |= FT_LOAD_TARGET_NORMAL;
  }
  if (builderFlags & ImGuiFreeTypeBuilderFlags_Monochrome) f->renderMode = FT_RENDER_MODE_MONO;
  FT_Size_RequestRec req{};
  req.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
  req.height = static_cast<FT_Long>(height) * 64;
  if (FT_Request_Size(f->ft, &req) != 0) return nullptr;
  f->ascender = static_cast<float>(ceilPixels(f->ft->size->metrics.ascender));
  f->descender = static_cast<float>(ceilPixels(f->ft->size->metrics.descender));
  f->usedIn = build_;
  return faces_.emplace(key, std::move(f)).first->second.get();
}

float GlyphCache::ascent(const Face& face) { return face.ascender; }

float GlyphCache::descent(const Face& face) { return face.descender; }

const CachedGlyph* GlyphCache::glyph(Face& face, char32_t c) {
  // The empty entry goes in before rendering, so every failing return below leaves it behind and
  // the character is not tried again in this face.
  auto [it, fresh] = face.glyphs.try_emplace(c);
  if (!fresh) return it->second ? &*it->second : nullptr;
  const FT_UInt index = FT_Get_Char_Index(face.ft, c);
  if (index == 0 || FT_Load_Glyph(face.ft, index, face.loadFlags) != 0) return nullptr;
  FT_GlyphSlot slot = face.ft->glyph;
  // Bold and slant reshape the outline, so they have to come before the slot is rendered to a
  // bitmap.
  if (face.flags & ImGuiFreeTypeBuilderFlags_Bold) FT_GlyphSlot_Embolden(slot);
  if (face.flags & ImGuiFreeTypeBuilderFlags_Oblique) FT_GlyphSlot_Oblique(slot);
  if (FT_Render_Glyph(slot, face.renderMode) != 0) return nullptr;
  const FT_Bitmap& bitmap = slot->bitmap;
  CachedGlyph g;
  g.width = static_cast<int>(bitmap.width);
  g.height = static_cast<int>(bitmap.rows);
  g.offsetX = slot->bitmap_left;
  g.offsetY = -slot->bitmap_top;
  g.advanceX = static_cast<float>(ceilPixels(slot->advance.x));
  g.alpha.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
  for (int y = 0; y < g.height; ++y) {
    // Rows are `pitch` bytes apart, which can differ from the width; the copy in `alpha` is
    // packed.
    const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
    uint8_t* out = g.alpha.data() + static_cast<size_t>(y) * static_cast<size_t>(g.width);
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
      // One bit per pixel, highest bit first: x = 10 reads byte 1 with mask 0x20, and a set bit
      // becomes 255.
      for (int x = 0; x < g.width; ++x) out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      std::memcpy(out, row, static_cast<size_t>(g.width));
    } else {
      return nullptr;  // colour bitmaps are not drawn by this atlas
    }
  }
  ++rendered_;
  it->second = std::move(g);
  return &*it->second;
}

void GlyphCache::beginBuild() { ++build_; }

void GlyphCache::endBuild() {
  // Works on whole faces: one used in this build keeps all its glyphs, including those not asked
  // for this time. Pointers to dropped faces and their glyphs become invalid.
  std::erase_if(faces_, [&](const auto& entry) { return entry.second->usedIn != build_; });
}

}  // namespace mirkle::platform

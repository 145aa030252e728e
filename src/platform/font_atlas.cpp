#include "platform/font_atlas.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <imgui_freetype.h>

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

void FontAtlas::addCodePoints(const std::vector<char32_t>& codePoints) {
  for (char32_t c : codePoints) {
    // This ImGui build stores glyphs as 16-bit code points.
    if (c < 0x20 || c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) continue;
    if (codePoints_.insert(c).second) dirty_ = true;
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

void FontAtlas::addFace(ImFontAtlas* atlas, const FontFace& face, float pixels, bool merge,
                        unsigned builderFlags, const ImWchar* ranges) {
  const Mapped* m = map(face);
  if (!m) return;
  ImFontConfig cfg;
  // ImGui copies font data it does not own: 20 MB per CJK source, over a dozen sources. The
  // mapping is lent as if owned and taken back by release() before ImGui could free it.
  cfg.FontDataOwnedByAtlas = true;
  cfg.FontNo = face.index;
  cfg.MergeMode = merge;
  cfg.PixelSnapH = true;
  cfg.OversampleH = 1;
  cfg.OversampleV = 1;
  cfg.FontBuilderFlags = builderFlags;
  // Read-only mapping: the FreeType builder only reads font data.
  atlas->AddFontFromMemoryTTF(m->data, static_cast<int>(m->size), pixels, &cfg,
                              ranges != nullptr ? ranges : ranges_.data());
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

namespace {

// ImGui's glyph ranges: pairs of first and last code point of each run, ended by a zero.
template <typename CodePoints>
std::vector<ImWchar> rangesOf(const CodePoints& codePoints) {
  std::vector<ImWchar> ranges;
  for (auto it = codePoints.begin(); it != codePoints.end();) {
    char32_t first = *it;
    char32_t last = first;
    for (++it; it != codePoints.end() && *it == last + 1; ++it) last = *it;
    ranges.push_back(static_cast<ImWchar>(first));
    ranges.push_back(static_cast<ImWchar>(last));
  }
  ranges.push_back(0);
  return ranges;
}

}  // namespace

void FontAtlas::addFallbacks(ImFontAtlas* atlas, float pixels, int before, unsigned builderFlags) {
  for (size_t i = 0; i < fallbackFaces_.size(); ++i) {
    addFace(atlas, fallbackFaces_[i].face, pixels, atlas->Fonts.Size > before, builderFlags,
            fallbackRanges_[i].data());
  }
}

absl::StatusOr<std::vector<ImFont*>> FontAtlas::build(ImFontAtlas* atlas, float scale) {
  ranges_ = rangesOf(codePoints_);
  fallbackFaces_ = fallback_.find({set_.latin, set_.cjk}, codePoints_);
  fallbackRanges_.clear();
  for (const FallbackFace& f : fallbackFaces_) fallbackRanges_.push_back(rangesOf(f.codePoints));

  release(atlas);
  atlas->Clear();
  atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  std::vector<ImFont*> fonts;
  static const ImWchar kAscii[] = {0x20, 0x7e, 0};
  for (const FontEntrySpec& e : entries_) {
    float px = e.size * scale;
    int before = atlas->Fonts.Size;
    if (e.asciiOnly) {
      const FontFace& face = e.style == FontStyle::MonoBold ? set_.monoBold
                             : e.style == FontStyle::Mono   ? set_.mono
                                                            : set_.latinBold;
      addFace(atlas, face, px, false, 0, kAscii);
      if (atlas->Fonts.Size == before) {
        return absl::UnavailableError(absl::StrCat("no usable font file for entry ", fonts.size()));
      }
      fonts.push_back(atlas->Fonts.back());
      continue;
    }
    switch (e.style) {
      case FontStyle::Sans:
        addFace(atlas, set_.latin, px, false);
        addFace(atlas, set_.cjk, px, atlas->Fonts.Size > before);
        addFallbacks(atlas, px, before, 0);
        break;
      case FontStyle::SansBold:
        addFace(atlas, set_.latinBold, px, false);
        addFace(atlas, set_.cjkBold, px, atlas->Fonts.Size > before);
        // Fallback faces come in one weight; FreeType emboldens them.
        addFallbacks(atlas, px, before, ImGuiFreeTypeBuilderFlags_Bold);
        break;
      case FontStyle::SansItalic:
        // No italic face is installed with the CJK fonts; FreeType slants the regular one.
        addFace(atlas, set_.latin, px, false, ImGuiFreeTypeBuilderFlags_Oblique);
        addFace(atlas, set_.cjk, px, atlas->Fonts.Size > before, ImGuiFreeTypeBuilderFlags_Oblique);
        addFallbacks(atlas, px, before, ImGuiFreeTypeBuilderFlags_Oblique);
        break;
      case FontStyle::SerifTitle:
        addFace(atlas, set_.serifTitle, px, false);
        addFace(atlas, set_.cjkBold, px, atlas->Fonts.Size > before);
        // The serif CJK faces lack a few spaces and signs that formatted numbers use.
        addFace(atlas, set_.latinBold, px, atlas->Fonts.Size > before);
        addFallbacks(atlas, px, before, ImGuiFreeTypeBuilderFlags_Bold);
        break;
      case FontStyle::MonoBold:
        addFace(atlas, set_.monoBold, px, false);
        addFace(atlas, set_.latinBold, px, atlas->Fonts.Size > before);
        addFace(atlas, set_.cjkBold, px, atlas->Fonts.Size > before);
        addFallbacks(atlas, px, before, ImGuiFreeTypeBuilderFlags_Bold);
        break;
      case FontStyle::Mono:
        addFace(atlas, set_.mono, px, false);
        addFace(atlas, set_.latin, px, atlas->Fonts.Size > before);
        addFace(atlas, set_.cjk, px, atlas->Fonts.Size > before);
        addFallbacks(atlas, px, before, 0);
        break;
    }
    if (atlas->Fonts.Size == before) {
      return absl::UnavailableError(absl::StrCat("no usable font file for entry ", fonts.size()));
    }
    fonts.push_back(atlas->Fonts.back());
  }
  if (!atlas->Build()) return absl::InternalError("font atlas build failed");
  dirty_ = false;
  builtScale_ = scale;
  return fonts;
}

}  // namespace mirkle::platform

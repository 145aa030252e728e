#include "platform/atlas_cache.h"

#include <bit>
#include <cstring>
#include <string>

#include "absl/strings/str_cat.h"
#include "platform/atomic_file.h"

#include <imgui.h>

namespace mirkle::platform {
namespace {

constexpr char kMagic[8] = {'M', 'K', 'A', 'T', 'L', 'A', 'S', '2'};
// A sheet is at most 4096 × 8192; anything larger is not ours.
constexpr size_t kMaxFileBytes = size_t{48} << 20;

// A checksum against damage, not against intent: eight bytes a step.
uint64_t checksum(std::string_view bytes) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ bytes.size();
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t w = 0;
    std::memcpy(&w, bytes.data() + i, 8);
    h = std::rotl(h ^ (w * 0xC2B2AE3D27D4EB4Full), 31) * 0x9E3779B97F4A7C15ull;
  }
  for (; i < bytes.size(); ++i) h = (h ^ static_cast<uint8_t>(bytes[i])) * 0x100000001B3ull;
  return h ^ (h >> 29);
}

template <typename T>
void put(std::string& out, const T& v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <typename T>
void putAll(std::string& out, const std::vector<T>& v) {
  put(out, static_cast<uint32_t>(v.size()));
  out.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

// Reads fixed-size values off the front of the payload; fails once past its end.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}
  template <typename T>
  bool get(T& v) {
    if (rest_.size() < sizeof v) return false;
    std::memcpy(&v, rest_.data(), sizeof v);
    rest_.remove_prefix(sizeof v);
    return true;
  }
  template <typename T>
  bool getAll(std::vector<T>& v, size_t limit) {
    uint32_t n = 0;
    if (!get(n) || n > limit || rest_.size() / sizeof(T) < n) return false;
    v.resize(n);
    std::memcpy(v.data(), rest_.data(), n * sizeof(T));
    rest_.remove_prefix(n * sizeof(T));
    return true;
  }
  bool done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

std::string payloadOf(const BakedAtlas& a) {
  std::string p;
  p.reserve(a.pixels.size() + 64 * 1024);
  put(p, a.scale);
  put(p, static_cast<int32_t>(a.width));
  put(p, static_cast<int32_t>(a.height));
  put(p, static_cast<int32_t>(a.whiteX));
  put(p, static_cast<int32_t>(a.whiteY));
  put(p, static_cast<int32_t>(a.linesX));
  put(p, static_cast<int32_t>(a.linesY));
  putAll(p, a.codePoints);
  putAll(p, a.initials);
  put(p, static_cast<uint32_t>(a.fonts.size()));
  for (const BakedFont& f : a.fonts) {
    put(p, f.size);
    put(p, f.ascent);
    put(p, f.descent);
    putAll(p, f.glyphs);
  }
  putAll(p, a.pixels);
  return p;
}

// Every glyph inside the sheet, the white texel too: a damaged table never reads outside it.
bool withinSheet(const BakedAtlas& a) {
  if (a.width <= 0 || a.height <= 0 || a.width > 4096 || a.height > 8192) return false;
  if (a.pixels.size() != static_cast<size_t>(a.width) * static_cast<size_t>(a.height)) return false;
  if (a.whiteX < 0 || a.whiteY < 0 || a.whiteX >= a.width || a.whiteY >= a.height) return false;
  if (a.linesX < 0 || a.linesY < 0 || a.linesX + IM_DRAWLIST_TEX_LINES_WIDTH_MAX + 2 > a.width ||
      a.linesY + IM_DRAWLIST_TEX_LINES_WIDTH_MAX + 1 > a.height) {
    return false;
  }
  for (const BakedFont& f : a.fonts) {
    for (const BakedGlyph& g : f.glyphs) {
      if (g.x + g.width > a.width || g.y + g.height > a.height) return false;
    }
  }
  return true;
}

absl::StatusOr<BakedAtlas> parsePayload(std::string_view payload) {
  BakedAtlas a;
  Reader r(payload);
  int32_t w = 0, h = 0, wx = 0, wy = 0, lx = 0, ly = 0;
  uint32_t fonts = 0;
  constexpr size_t kMaxCodePoints = 0x110000;
  bool ok = r.get(a.scale) && r.get(w) && r.get(h) && r.get(wx) && r.get(wy) && r.get(lx) &&
            r.get(ly) && r.getAll(a.codePoints, kMaxCodePoints) &&
            r.getAll(a.initials, kMaxCodePoints) && r.get(fonts) && fonts <= 256;
  a.width = w;
  a.height = h;
  a.whiteX = wx;
  a.whiteY = wy;
  a.linesX = lx;
  a.linesY = ly;
  for (uint32_t i = 0; ok && i < fonts; ++i) {
    BakedFont& f = a.fonts.emplace_back();
    ok = r.get(f.size) && r.get(f.ascent) && r.get(f.descent) && r.getAll(f.glyphs, kMaxCodePoints);
  }
  ok = ok && r.getAll(a.pixels, kMaxFileBytes) && r.done() && withinSheet(a);
  if (!ok) return absl::DataLossError("atlas cache: malformed");
  return a;
}

}  // namespace

absl::Status writeAtlasCache(const std::filesystem::path& file, std::string_view key,
                             const BakedAtlas& atlas) {
  const std::string payload = payloadOf(atlas);
  std::string out(kMagic, sizeof kMagic);
  put(out, checksum(key));
  put(out, checksum(payload));
  put(out, static_cast<uint64_t>(payload.size()));
  out += payload;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  return writeFileAtomic(file, out);
}

absl::StatusOr<BakedAtlas> readAtlasCache(const std::filesystem::path& file, std::string_view key) {
  absl::StatusOr<std::string> bytes = readFile(file, kMaxFileBytes);
  if (!bytes.ok()) return bytes.status();
  constexpr size_t kHeader = sizeof kMagic + 3 * sizeof(uint64_t);
  if (bytes->size() < kHeader || std::memcmp(bytes->data(), kMagic, sizeof kMagic) != 0) {
    return absl::DataLossError(absl::StrCat(file.string(), ": not an atlas cache"));
  }
  uint64_t keySum = 0, payloadSum = 0, payloadSize = 0;
  std::memcpy(&keySum, bytes->data() + sizeof kMagic, 8);
  std::memcpy(&payloadSum, bytes->data() + sizeof kMagic + 8, 8);
  std::memcpy(&payloadSize, bytes->data() + sizeof kMagic + 16, 8);
  if (keySum != checksum(key)) {
    return absl::FailedPreconditionError(absl::StrCat(file.string(), ": made for other fonts"));
  }
  const std::string_view payload = std::string_view(*bytes).substr(kHeader);
  if (payload.size() != payloadSize || checksum(payload) != payloadSum) {
    return absl::DataLossError(absl::StrCat(file.string(), ": damaged"));
  }
  return parsePayload(payload);
}

}  // namespace mirkle::platform

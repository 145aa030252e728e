#pragma once

// Card art processing: PNG decoding and encoding (libspng), the white-margin trim and the
// Catmull-Rom downscale (stb_image_resize). Pure functions of their input; any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/statusor.h"

namespace mirkle {

// The longest side of stored art.
inline constexpr int kMaxArtSide = 320;
// At most this many white rows or columns are cut from each side.
inline constexpr int kMaxTrimPerSide = 96;
// Decoding refuses images past these bounds before allocating anything for their pixels: a
// few bytes of header can announce gigapixels. Card art is about 512 x 700; 4 Mi pixels (16 MB
// decoded) leaves room for far larger art while six decodes at once stay under 100 MB.
inline constexpr uint32_t kMaxDecodeSide = 8192;
inline constexpr uint64_t kMaxDecodePixels = uint64_t{4} << 20;

// 8-bit RGBA with straight (not premultiplied) alpha, rows packed without padding.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// A rectangle of an image's pixels, sharing them; `stride` is the bytes from one row to the
// next. Valid while the image it points into lives.
struct RgbaView {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  size_t stride = 0;

  static RgbaView of(const RgbaImage& img) {
    return {img.pixels.data(), img.width, img.height, static_cast<size_t>(img.width) * 4};
  }
  const uint8_t* row(int y) const { return pixels + static_cast<size_t>(y) * stride; }
};

// Decodes any PNG (palette, grey, 16-bit, interlaced, with tRNS) to 8-bit RGBA. Corrupt or
// truncated data, and images past kMaxDecodeSide / kMaxDecodePixels, are InvalidArgument.
absl::StatusOr<RgbaImage> decodePNG(std::string_view bytes);

// Encodes `img` as an 8-bit RGBA PNG with libspng's default settings.
absl::StatusOr<std::string> encodePNG(const RgbaView& img);

// Whether a pixel counts as margin: each colour component, premultiplied by alpha on the
// 16-bit scale, has a top byte of at least 235. A transparent pixel is never white.
bool isWhitePixel(const uint8_t* rgba);

// Cuts white margins: up to kMaxTrimPerSide rows or columns from each side, stopping at the
// first row or column holding a non-white pixel. An image that is white all over, or whose
// white margins would leave nothing, comes back unchanged. The result shares `img`'s pixels.
RgbaView trimWhiteBorders(const RgbaView& img);

// What the cache stores for downloaded art: decoded, trimmed, scaled down with a Catmull-Rom
// kernel so that the longer side is at most `maxSide` (sizes rounded half away from zero, at
// least 1), re-encoded. When neither trimming nor scaling changes anything the input bytes
// come back as they are.
absl::StatusOr<std::string> scalePNG(std::string_view bytes, int maxSide = kMaxArtSide);

}  // namespace mirkle

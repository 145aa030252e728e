/*
 * Turns downloaded PNG bytes into the bytes to be stored: decodes them to 8-bit RGBA, cuts
 * near-white margins, shrinks the result to a longest side and encodes it again. The decoded image
 * owns the pixels, while trimming only moves a view over them, so that image has to stay alive
 * until scaling or encoding has read the view. Nothing is shared between calls. Failures come back
 * as statuses, and bytes that need neither trimming nor scaling are returned as they came.
 */
#include "images/png_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <spng.h>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>

#include "absl/strings/str_cat.h"

namespace mirkle {

namespace {

// Frees the context on every early error return of the decoder and encoder.
struct CtxDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngCtx = std::unique_ptr<spng_ctx, CtxDeleter>;

// Ancillary chunks of card art are tiny; these only stop a crafted file from making libspng
// buffer large text or profile chunks.
constexpr size_t kMaxChunkBytes = size_t{8} << 20;
constexpr size_t kMaxChunkCacheBytes = size_t{16} << 20;

absl::Status spngError(const char* what, int err) {
  return absl::InvalidArgumentError(absl::StrCat("png ", what, ": ", spng_strerror(err)));
}

bool rowWhite(const RgbaView& img, int y) {
  const uint8_t* p = img.row(y);
  for (int x = 0; x < img.width; ++x, p += 4) {
    if (!isWhitePixel(p)) return false;
  }
  return true;
}

// Steps through the image by row, so the view's stride is respected even when it is wider than the
// visible pixels.
bool columnWhite(const RgbaView& img, int x) {
  for (int y = 0; y < img.height; ++y) {
    if (!isWhitePixel(img.row(y) + static_cast<size_t>(x) * 4)) return false;
  }
  return true;
}

}  // namespace

// Every colour component must reach 60160 after premultiplying. For an opaque pixel 235 passes
// (235·257 = 60395) and 234 fails (60138). Low alpha pulls the product down, so a fully
// transparent pixel is never white, whatever its colour. The largest product, 65535·65535, still
// fits in 32 unsigned bits.
bool isWhitePixel(const uint8_t* rgba) {
  // The 16-bit premultiplied value of an 8-bit straight component: (c·257)·(a·257)/65535.
  const uint32_t a = uint32_t{rgba[3]} * 257;
  for (int i = 0; i < 3; ++i) {
    uint32_t c = uint32_t{rgba[i]} * 257 * a / 65535;
    if (c < 60160) return false;
  }
  return true;
}

absl::StatusOr<RgbaImage> decodePNG(std::string_view bytes) {
  SpngCtx ctx(spng_ctx_new(0));
  if (!ctx) return absl::ResourceExhaustedError("png: out of memory");
  spng_set_image_limits(ctx.get(), kMaxDecodeSide, kMaxDecodeSide);
  spng_set_chunk_limits(ctx.get(), kMaxChunkBytes, kMaxChunkCacheBytes);
  if (int err = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) {
    return spngError("input", err);
  }
  spng_ihdr ihdr{};
  if (int err = spng_get_ihdr(ctx.get(), &ihdr)) return spngError("header", err);
  // Both sides can be within their limit while the area is not, so the product is checked before
  // the pixel buffer is allocated. It is computed in 64 bits because 65536 x 65536 would wrap to 0
  // in 32.
  if (uint64_t{ihdr.width} * ihdr.height > kMaxDecodePixels) {
    return absl::InvalidArgumentError(
        absl::StrCat("png header: ", ihdr.width, " x ", ihdr.height, " is too large"));
  }
  size_t size = 0;
  if (int err = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) {
    return spngError("size", err);
  }
  RgbaImage img;
  img.width = static_cast<int>(ihdr.width);
  img.height = static_cast<int>(ihdr.height);
  img.pixels.resize(size);
  if (int err =
          spng_decode_image(ctx.get(), img.pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS)) {
    return spngError("decode", err);
  }
  return img;
}

absl::StatusOr<std::string> encodePNG(const RgbaView& img) {
  if (img.width <= 0 || img.height <= 0) return absl::InvalidArgumentError("png encode: no pixels");
  SpngCtx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return absl::ResourceExhaustedError("png: out of memory");
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(img.width);
  ihdr.height = static_cast<uint32_t>(img.height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (int err = spng_set_ihdr(ctx.get(), &ihdr)) return spngError("encode header", err);
  // Row by row, so a trimmed view is encoded in place without copying it out first.
  if (int err = spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG,
                                  SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE)) {
    return spngError("encode", err);
  }
  const size_t rowBytes = static_cast<size_t>(img.width) * 4;
  for (int y = 0; y < img.height; ++y) {
    int err = spng_encode_row(ctx.get(), img.row(y), rowBytes);
    // libspng reports the last row with SPNG_EOI, which is success here and must be told apart
    // from real errors.
    if (err == SPNG_EOI) break;
    if (err) return spngError("encode row", err);
  }
  size_t len = 0;
  int err = 0;
  void* buf = spng_get_png_buffer(ctx.get(), &len, &err);
  if (buf == nullptr) return spngError("encode buffer", err);
  std::string out(static_cast<const char*>(buf), len);
  // The buffer was handed over by libspng and came from malloc, hence free after copying.
  std::free(buf);
  return out;
}

// Returns a view into the same pixels with the same stride; nothing is copied. The bottom and
// right scans stop where the top and left ones ended, so no row or column is counted twice.
RgbaView trimWhiteBorders(const RgbaView& img) {
  const int h = img.height;
  const int w = img.width;
  int t = 0;
  while (t < kMaxTrimPerSide && t < h && rowWhite(img, t)) ++t;
  int b = 0;
  while (b < kMaxTrimPerSide && h - 1 - b >= t && rowWhite(img, h - 1 - b)) ++b;
  int l = 0;
  while (l < kMaxTrimPerSide && l < w && columnWhite(img, l)) ++l;
  int r = 0;
  while (r < kMaxTrimPerSide && w - 1 - r >= l && columnWhite(img, w - 1 - r)) ++r;

  if (t + b + l + r == 0 || t + b >= h || l + r >= w) return img;
  // The caps alone would still cut a large blank image; blank art is kept as it came. Only
  // when the top hit its cap can every row be white.
  if (t == kMaxTrimPerSide) {
    // The top and bottom rows already counted are known to be white, so only those between them
    // are tested.
    bool allWhite = true;
    for (int y = t; y < h - b && allWhite; ++y) allWhite = rowWhite(img, y);
    if (allWhite) return img;
  }
  RgbaView out = img;
  out.pixels = img.row(t) + static_cast<size_t>(l) * 4;
  out.width = w - l - r;
  out.height = h - t - b;
  return out;
}

absl::StatusOr<std::string> scalePNG(std::string_view bytes, int maxSide) {
  absl::StatusOr<RgbaImage> decoded = decodePNG(bytes);
  if (!decoded.ok()) return decoded.status();
  const RgbaView whole = RgbaView::of(*decoded);
  const RgbaView trimmed = trimWhiteBorders(whole);
  const int w = trimmed.width;
  const int h = trimmed.height;
  if (w > maxSide || h > maxSide) {
    const double s = static_cast<double>(maxSide) / std::max(w, h);
    // With a maxSide of 320, 800 x 400 gives s = 0.4 and 320 x 160. For 1000 x 1 the height rounds
    // to 0, so it is raised to 1.
    const int nw = std::max(1, static_cast<int>(std::lround(w * s)));
    const int nh = std::max(1, static_cast<int>(std::lround(h * s)));
    RgbaImage scaled;
    scaled.width = nw;
    scaled.height = nh;
    scaled.pixels.resize(static_cast<size_t>(nw) * nh * 4);
    // Alpha channel 3: the resampler premultiplies before filtering and divides after, so
    // transparent pixels lend no colour to their neighbours.
    int ok =
        stbir_resize_uint8_generic(trimmed.pixels, w, h, static_cast<int>(trimmed.stride),
                                   scaled.pixels.data(), nw, nh, nw * 4, 4, 3, 0, STBIR_EDGE_CLAMP,
                                   STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr);
    if (!ok) return absl::ResourceExhaustedError("png scale: out of memory");
    return encodePNG(RgbaView::of(scaled));
  }
  // The pointer alone is not enough: trimming only the right or bottom leaves it unchanged and
  // shows up only in the size.
  if (trimmed.pixels == whole.pixels && w == whole.width && h == whole.height) {
    return std::string(bytes);
  }
  return encodePNG(trimmed);
}

}  // namespace mirkle

/*
 * Copies the OpenGL back buffer into a top-down RGBA image and encodes such an image as a PNG
 * file. Reading needs a current GL context and must come before the buffer swap, after which the
 * back buffer's contents are undefined.
 */
#include "platform/frame_capture.h"

#include <SDL_opengl.h>
#include <spng.h>

#include <cstdio>

#include "absl/strings/str_cat.h"
#include "platform/atomic_file.h"

namespace mirkle::platform {

// Four bytes per pixel, no padding: at width 10, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 =
// 92. The coordinates must lie inside the image; alpha is left out.
uint32_t Image::rgbAt(int x, int y) const {
  size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
  return (uint32_t{rgba[i]} << 16) | (uint32_t{rgba[i + 1]} << 8) | rgba[i + 2];
}

Image readFramebuffer(int width, int height) {
  Image img;
  img.width = width;
  img.height = height;
  size_t stride = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> bottomUp(stride * static_cast<size_t>(height));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  img.rgba.resize(bottomUp.size());
  // OpenGL returns the bottom row first, so rows are copied in reverse: with height 3, output row
  // 0 comes from input row 2.
  for (int y = 0; y < height; ++y) {
    std::copy_n(bottomUp.data() + static_cast<size_t>(height - 1 - y) * stride, stride,
                img.rgba.data() + static_cast<size_t>(y) * stride);
  }
  return img;
}

absl::Status writePng(const std::filesystem::path& path, const Image& image) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  if (!ctx) return absl::ResourceExhaustedError("png encoder");
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(image.width);
  ihdr.height = static_cast<uint32_t>(image.height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &ihdr);
  int rc = spng_encode_image(ctx, image.rgba.data(), image.rgba.size(), SPNG_FMT_PNG,
                             SPNG_ENCODE_FINALIZE);
  if (rc != 0) {
    spng_ctx_free(ctx);
    return absl::InternalError(absl::StrCat("png encode: ", spng_strerror(rc)));
  }
  size_t size = 0;
  // The finished buffer passes to the caller here, so it outlives the context and has to be
  // released with free().
  void* buf = spng_get_png_buffer(ctx, &size, &rc);
  spng_ctx_free(ctx);
  if (!buf) return absl::InternalError(absl::StrCat("png encode: ", spng_strerror(rc)));
  absl::Status st = writeFileAtomic(path, std::string_view(static_cast<const char*>(buf), size));
  std::free(buf);
  return st;
}

}  // namespace mirkle::platform

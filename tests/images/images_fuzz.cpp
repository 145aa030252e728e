// scalePNG on arbitrary bytes: any input either fails with an error, comes back unchanged, or
// yields a PNG that decodes again within the size limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "images/png_scale.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  absl::StatusOr<std::string> out = mirkle::scalePNG(in, 64);
  if (!out.ok()) return 0;
  absl::StatusOr<mirkle::RgbaImage> img = mirkle::decodePNG(*out);
  if (!img.ok()) std::abort();
  if (*out != in && (img->width > 64 || img->height > 64)) std::abort();
  return 0;
}

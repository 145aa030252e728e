#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "absl/status/status.h"

namespace mirkle::platform {

// An RGBA image, rows from the top.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  // The pixel at (x, y) as 0xRRGGBB.
  uint32_t rgbAt(int x, int y) const;
};

// Reads the current OpenGL back buffer (the frame just drawn, before the swap).
Image readFramebuffer(int width, int height);

absl::Status writePng(const std::filesystem::path& path, const Image& image);

}  // namespace mirkle::platform

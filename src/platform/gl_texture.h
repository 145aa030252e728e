#pragma once

// Textures for the views (card art, the font atlas): pixels uploaded once into an OpenGL
// texture whose name the views pass to ImGui as the image ID. The pixels may be freed right after.

#include <cstdint>

#include "absl/status/statusor.h"

namespace mirkle::platform {

// A texture of `width` x `height` straight-alpha RGBA pixels (rows packed), linear filtering,
// clamped edges. UI thread, with the window's GL context current. Returns the texture name.
absl::StatusOr<uintptr_t> createRgbaTexture(const uint8_t* rgba, int width, int height);

// A texture of single-channel coverage drawn as white with that alpha (ImGui's font pixels),
// kept as one byte a texel where the driver can. UI thread, GL context current.
absl::StatusOr<uintptr_t> createCoverageTexture(const uint8_t* coverage, int width, int height);

// Frees a texture made by createRgbaTexture or createCoverageTexture; 0 is ignored. UI thread.
void deleteTexture(uintptr_t texture);

}  // namespace mirkle::platform

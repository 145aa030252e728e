#include "platform/gl_texture.h"

#define GL_GLEXT_PROTOTYPES 1
#include <SDL_opengl.h>
#include <SDL_opengl_glext.h>

#include <string_view>
#include <vector>

#include "absl/strings/str_cat.h"

namespace mirkle::platform {

namespace {

// One texture from packed rows; `swizzle` maps the single channel of a coverage texture.
absl::StatusOr<uintptr_t> upload(GLint internalFormat, GLenum format, int alignment,
                                 const uint8_t* pixels, int width, int height, bool swizzle) {
  if (pixels == nullptr || width <= 0 || height <= 0) {
    return absl::InvalidArgumentError("texture: no pixels");
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint tex = 0;
  glGenTextures(1, &tex);
  if (tex == 0) return absl::ResourceExhaustedError("texture: no name left");
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (swizzle) {
    // Drawn as ImGui's white-with-coverage font pixels, from a quarter of the memory.
    const GLint mask[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, mask);
  }
  // Rows are packed; ImGui's backend may have left another unpack row length set.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE,
               pixels);
  GLenum err = glGetError();
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  if (err != GL_NO_ERROR) {
    glDeleteTextures(1, &tex);
    return absl::ResourceExhaustedError(
        absl::StrCat("texture upload: GL error 0x", absl::Hex(err)));
  }
  return static_cast<uintptr_t>(tex);
}

// Texture swizzles are core from OpenGL 3.3; the context asks for 3.2.
bool swizzleSupported() {
  GLint major = 0;
  GLint minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  if (major > 3 || (major == 3 && minor >= 3)) return true;
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const auto* name =
        reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (name != nullptr && std::string_view(name) == "GL_ARB_texture_swizzle") return true;
  }
  return false;
}

}  // namespace

absl::StatusOr<uintptr_t> createRgbaTexture(const uint8_t* rgba, int width, int height) {
  return upload(GL_RGBA8, GL_RGBA, 4, rgba, width, height, false);
}

absl::StatusOr<uintptr_t> createCoverageTexture(const uint8_t* coverage, int width, int height) {
  static const bool swizzle = swizzleSupported();
  if (swizzle) return upload(GL_R8, GL_RED, 1, coverage, width, height, true);
  if (coverage == nullptr || width <= 0 || height <= 0) {
    return absl::InvalidArgumentError("texture: no pixels");
  }
  std::vector<uint32_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = (uint32_t{coverage[i]} << 24) | 0xFFFFFFu;
  return upload(GL_RGBA8, GL_RGBA, 4, reinterpret_cast<const uint8_t*>(rgba.data()), width, height,
                false);
}

void deleteTexture(uintptr_t texture) {
  if (texture == 0) return;
  GLuint tex = static_cast<GLuint>(texture);
  glDeleteTextures(1, &tex);
}

}  // namespace mirkle::platform

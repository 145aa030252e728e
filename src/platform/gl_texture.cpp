/*
 * Uploads RGBA pixels into a new OpenGL texture and deletes such textures again. The name travels
 * as a uintptr_t, with 0 meaning no texture, and the 2D binding found on entry is put back so that
 * the caller's drawing state is kept.
 */
#include "platform/gl_texture.h"

#include <SDL_opengl.h>

#include "absl/strings/str_cat.h"

namespace mirkle::platform {

absl::StatusOr<uintptr_t> createRgbaTexture(const uint8_t* rgba, int width, int height) {
  if (rgba == nullptr || width <= 0 || height <= 0) {
    return absl::InvalidArgumentError("texture: no pixels");
  }
  // Empties errors left by earlier GL calls; otherwise the check after the upload would blame this
  // texture for them.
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
  // Rows are packed; RGBA rows are always 4-byte aligned, but ImGui's backend may have left
  // another unpack row length set.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // Read before the old binding is restored, so it reports only on the set-up and upload above.
  GLenum err = glGetError();
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  if (err != GL_NO_ERROR) {
    // The caller gets no name on failure, so the texture has to be freed here.
    glDeleteTextures(1, &tex);
    return absl::ResourceExhaustedError(
        absl::StrCat("texture upload: GL error 0x", absl::Hex(err)));
  }
  return static_cast<uintptr_t>(tex);
}

void deleteTexture(uintptr_t texture) {
  if (texture == 0) return;
  GLuint tex = static_cast<GLuint>(texture);
  glDeleteTextures(1, &tex);
}

}  // namespace mirkle::platform

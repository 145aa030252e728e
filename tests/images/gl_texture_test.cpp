#include "platform/gl_texture.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/window.h"

namespace mirkle::platform {
namespace {

// The art upload on a real OpenGL context (Mesa under Xvfb in the test command): the pixels
// read back from the texture are the ones given.
class GlTextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no display: " << SDL_GetError();
    WindowOptions options;
    options.title = "gl texture test";
    options.startHidden = true;
    absl::StatusOr<std::unique_ptr<Window>> w = Window::create(options);
    if (!w.ok()) GTEST_SKIP() << w.status();
    window_ = *std::move(w);
  }
  void TearDown() override {
    window_.reset();
    SDL_Quit();
  }
  std::unique_ptr<Window> window_;
};

TEST_F(GlTextureTest, UploadsStraightRgba) {
  // 3 x 2: an odd width, so rows are 12 bytes; half-transparent pixels stay unpremultiplied.
  const std::vector<uint8_t> pixels = {255, 0,  0,  255, 0,  255, 0,  128, 0,  0,   255, 0,
                                       10,  20, 30, 40,  50, 60,  70, 80,  90, 100, 110, 120};
  absl::StatusOr<uintptr_t> tex = createRgbaTexture(pixels.data(), 3, 2);
  ASSERT_TRUE(tex.ok()) << tex.status();
  EXPECT_NE(*tex, 0u);
  std::vector<uint8_t> back(pixels.size());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(*tex));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(back, pixels);
  deleteTexture(*tex);
  EXPECT_EQ(glIsTexture(static_cast<GLuint>(*tex)), GL_FALSE);
}

TEST_F(GlTextureTest, RefusesMissingPixels) {
  const uint8_t px[4] = {1, 2, 3, 4};
  EXPECT_FALSE(createRgbaTexture(nullptr, 1, 1).ok());
  EXPECT_FALSE(createRgbaTexture(px, 0, 1).ok());
  EXPECT_FALSE(createRgbaTexture(px, 1, -1).ok());
}

}  // namespace
}  // namespace mirkle::platform

#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

#include "absl/status/statusor.h"
#include "platform/geometry.h"

namespace mirkle::platform {

struct WindowOptions {
  std::string title;
  int width = 1000;
  int height = 618;
  int minWidth = 640;
  int minHeight = 400;
  // Where the window's position and size are remembered between runs, and under which key.
  std::filesystem::path stateFile;
  std::string stateKey = "main";
  bool startHidden = false;
};

// The borderless main window with its OpenGL context. Mirkle draws its own title band, so
// the window tells the system which parts drag it and which edges resize it.
class Window {
 public:
  static absl::StatusOr<std::unique_ptr<Window>> create(const WindowOptions& options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  SDL_Window* sdl() const { return window_; }
  SDL_GLContext glContext() const { return gl_; }

  void show();
  void hide();
  bool visible() const;
  void minimize();
  void toggleZoom();
  bool zoomed() const;

  // The areas (window points) a press drags the window by, and the controls inside them that
  // must still receive clicks. The views set both every frame.
  void setDragAreas(std::vector<Rect> drag, std::vector<Rect> controls);

  // Size in points and the ratio of drawable pixels to points (2 on a HiDPI Wayland output).
  int width() const;
  int height() const;
  float pixelRatio() const;

  // How a file chooser names this window as its parent: "x11:<hex id>" under X11, empty
  // where the system has no such handle to give (Wayland).
  std::string dialogParentHandle() const;

  // Writes the current position and size under the state key.
  void rememberFrame() const;

 private:
  Window() = default;
  static SDL_HitTestResult hitTest(SDL_Window* win, const SDL_Point* area, void* data);

  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  std::vector<Rect> drag_;
  std::vector<Rect> controls_;
};

}  // namespace mirkle::platform

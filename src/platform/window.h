#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>

#include "absl/status/statusor.h"
#include "absl/time/time.h"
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
  // Window points per point of the interface at start: the sizes above grow with it.
  float contentScale = 1;
  // The window manager's title bar and borders instead of mirkle's own title band.
  bool systemDecorations = false;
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

  // The areas (interface points) a press drags the window by, and the controls inside them that
  // must still receive clicks. The views set both every frame.
  void setDragAreas(std::vector<Rect> drag, std::vector<Rect> controls);

  // Window points per interface point: the drag areas and the smallest size follow it.
  void setContentScale(float scale);
  float contentScale() const { return scale_; }
  // The window manager's title bar and borders on or off; with them it moves and resizes the
  // window, and no part of the content drags it.
  void setSystemDecorations(bool on);
  bool systemDecorations() const { return decorated_; }

  // Called with every press the system took as the start of a move (SDL's hit-test event):
  // true when it follows the previous one closely enough, in time and place, to be the second
  // press of a double click on the title band.
  bool dragPressIsDoubleClick(absl::Time now);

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
  SDL_HitTestResult hitAt(SDL_Window* win, const SDL_Point* p) const;

  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  // The smallest size for the scale, within the display the window is on.
  void applyMinimumSize();

  std::vector<Rect> drag_;
  std::vector<Rect> controls_;
  float scale_ = 1;
  bool decorated_ = false;
  // What the hit test last answered and where (window points); the press of a move and its time.
  SDL_HitTestResult lastHit_ = SDL_HITTEST_NORMAL;
  SDL_Point lastHitAt_{};
  std::optional<absl::Time> lastDragPress_;
  SDL_Point lastDragAt_{};
};

}  // namespace mirkle::platform

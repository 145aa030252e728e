#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <SDL.h>
#include <imgui.h>

#include "absl/status/statusor.h"
#include "absl/time/time.h"
#include "platform/font_atlas.h"
#include "platform/frame_capture.h"
#include "platform/frame_deadlines.h"
#include "platform/ui_queue.h"
#include "platform/window.h"

namespace mirkle::platform {

struct DesktopOptions {
  WindowOptions window;
  std::vector<FontEntrySpec> fonts;
  // An atlas made by the caller, perhaps with its sheet prepared while the window opened; none:
  // one of `fonts`.
  std::shared_ptr<FontAtlas> fontAtlas;
};

// The application object: SDL, the window, the ImGui context with its SDL2 + OpenGL3
// backends, the font atlas and the run loop. Frames are drawn only when something changed
// (input, a posted function, a due timer, a running animation); otherwise the loop sleeps
// in SDL_WaitEventTimeout until the next deadline.
class Desktop {
 public:
  static absl::StatusOr<std::unique_ptr<Desktop>> create(const DesktopOptions& options);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  Window& window() { return *window_; }
  FontAtlas& fonts() { return *fonts_; }

  // Any thread: runs `fn` on the UI thread in posting order, then draws a frame.
  void post(std::function<void()> fn);
  // A poster that stays valid as long as the desktop lives (for services).
  std::function<void(std::function<void()>)> poster();

  // UI thread: draw another frame now; once `delay` has passed (every time asked for is kept:
  // the midnight roll-over, an art retry); or within `delay` (a poll that asks again on every
  // frame: only the earliest time is kept, so the asks of many frames never add up).
  void requestFrame();
  void requestFrameAfter(absl::Duration delay);
  void requestFrameWithin(absl::Duration delay);

  // Called every frame inside the full-window root.
  std::function<void()> rootView;
  // Called after every font atlas build with the fonts in entry order.
  std::function<void(const std::vector<ImFont*>&)> onFontsBuilt;
  // Called once, right after the first frame was shown.
  std::function<void()> afterFirstFrame;
  // Sees every event first; returning true consumes it.
  std::function<bool(const SDL_Event&)> onEvent;
  // The window's close request (the system's close button, Ctrl+W); the app decides.
  std::function<void()> onCloseRequest;
  // A double click on a part of the window that drags it (the title band).
  std::function<void()> onTitleDoubleClick;
  // Asked after each frame: true keeps frames coming (an animation is moving).
  std::function<bool()> wantsFrame;
  // Window points per interface point. The views lay out in interface points: every length
  // grows with the scale, and the fonts are baked at it (times the pixel ratio), so text stays
  // sharp. UI thread; the next frame draws at the new scale.
  void setInterfaceScale(float scale);
  float interfaceScale() const { return scale_; }

  // Colour the frame is cleared with before the views draw (0xRRGGBB).
  uint32_t clearColor = 0xffffff;

  // Runs until quit().
  void run();
  // One turn of the loop: waits at most `maxWait` for work, handles it and draws a frame
  // when one is due. Returns true when a frame was drawn.
  bool turn(absl::Duration maxWait);
  void quit() { quit_ = true; }
  bool quitRequested() const { return quit_; }

  int64_t framesDrawn() const { return frames_; }
  // Tests: keep a copy of every drawn frame before it is shown.
  void setCaptureFrames(bool on) { capture_ = on; }
  const Image& lastFrame() const { return lastFrame_; }

 private:
  explicit Desktop(const DesktopOptions& options);
  // ImGui's display in interface points, after the backend set it in window points.
  void scaleDisplay();
  void handle(const SDL_Event& ev);
  void drawFrame();
  void buildFonts(float ratio);
  void makeFontTexture(const uint8_t* pixels, float scale, const std::vector<ImFont*>& fonts);

  std::unique_ptr<Window> window_;
  std::shared_ptr<FontAtlas> fonts_;
  uintptr_t fontTexture_ = 0;
  int64_t textureOfBuild_ = 0;  // the atlas build the texture was made from
  std::shared_ptr<UiQueue> queue_;
  Uint32 wakeEvent_ = 0;
  int pendingFrames_ = 1;
  FrameDeadlines frameDeadlines_;
  std::optional<absl::Time> pollDue_;
  std::optional<absl::Time> saveFrameDue_;
  float scale_ = 1;
  bool quit_ = false;
  bool capture_ = false;
  int64_t frames_ = 0;
  Image lastFrame_;
};

}  // namespace mirkle::platform

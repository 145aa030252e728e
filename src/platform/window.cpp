#include "platform/window.h"

#include <algorithm>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "absl/strings/str_cat.h"
#include "platform/atomic_file.h"
#include "platform/log.h"

namespace mirkle::platform {
namespace {

constexpr int kResizeBorder = 6;
constexpr int kMaxSide = 16384;

struct Frame {
  int x, y, w, h;
};

// Reads the remembered frame; anything missing, odd or off every display is ignored.
std::optional<Frame> loadFrame(const WindowOptions& o) {
  if (o.stateFile.empty()) return std::nullopt;
  absl::StatusOr<std::string> bytes = readFile(o.stateFile, 64 * 1024);
  if (!bytes.ok()) return std::nullopt;
  // With exceptions off, malformed JSON yields a discarded value, which is not an object and so
  // fails the next check.
  nlohmann::json j = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object() || !j.contains(o.stateKey) || !j[o.stateKey].is_object()) return std::nullopt;
  const nlohmann::json& f = j[o.stateKey];
  // f is const, and operator[] on a const json requires the key to exist, so contains has to be
  // asked first.
  for (const char* k : {"x", "y", "width", "height"}) {
    if (!f.contains(k) || !f[k].is_number_integer()) return std::nullopt;
  }
  Frame fr{f["x"].get<int>(), f["y"].get<int>(), f["width"].get<int>(), f["height"].get<int>()};
  if (fr.w < o.minWidth || fr.h < o.minHeight || fr.w > kMaxSide || fr.h > kMaxSide) {
    return std::nullopt;
  }
  SDL_Rect want{fr.x, fr.y, fr.w, fr.h};
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect bounds;
    SDL_Rect overlap;
    // At least 100 by 52 points must lie on a single display. A window at x = 1850 on a lone
    // 1920-wide display shows 70 columns and fails; it then keeps its remembered size but is
    // centred.
    if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_IntersectRect(&want, &bounds, &overlap) &&
        overlap.w >= 100 && overlap.h >= 52) {
      return fr;
    }
  }
  return Frame{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, fr.w, fr.h};
}

}  // namespace

absl::StatusOr<std::unique_ptr<Window>> Window::create(const WindowOptions& options) {
  std::unique_ptr<Window> w(new Window());
  w->options_ = options;

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

  w->scale_ = options.contentScale > 0 ? options.contentScale : 1;
  w->decorated_ = options.systemDecorations;
  // A first window as large as the interface's scale makes its points, within the display.
  SDL_Rect usable{0, 0, kMaxSide, kMaxSide};
  SDL_GetDisplayUsableBounds(0, &usable);
  Frame fr{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
           std::min(static_cast<int>(static_cast<float>(options.width) * w->scale_), usable.w),
           std::min(static_cast<int>(static_cast<float>(options.height) * w->scale_), usable.h)};
  if (std::optional<Frame> saved = loadFrame(options)) fr = *saved;

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (!w->decorated_) flags |= SDL_WINDOW_BORDERLESS;
  if (options.startHidden) flags |= SDL_WINDOW_HIDDEN;
  w->window_ = SDL_CreateWindow(options.title.c_str(), fr.x, fr.y, fr.w, fr.h, flags);
  if (!w->window_) return absl::UnavailableError(absl::StrCat("create window: ", SDL_GetError()));
  w->applyMinimumSize();
  w->gl_ = SDL_GL_CreateContext(w->window_);
  if (!w->gl_) return absl::UnavailableError(absl::StrCat("OpenGL context: ", SDL_GetError()));
  SDL_GL_MakeCurrent(w->window_, w->gl_);
  SDL_GL_SetSwapInterval(1);
  SDL_SetWindowHitTest(w->window_, &Window::hitTest, w.get());
  return w;
}

Window::~Window() {
  if (gl_) SDL_GL_DeleteContext(gl_);
  if (window_) SDL_DestroyWindow(window_);
}

SDL_HitTestResult Window::hitTest(SDL_Window* win, const SDL_Point* p, void* data) {
  Window* self = static_cast<Window*>(data);
  const SDL_HitTestResult hit = self->hitAt(win, p);
  self->lastHit_ = hit;
  self->lastHitAt_ = *p;
  return hit;
}

bool Window::dragPressIsDoubleClick(absl::Time now) {
  // The desktops' usual double-click time and a few points of wobble.
  constexpr absl::Duration kDoubleClickTime = absl::Milliseconds(400);
  constexpr int kWobble = 4;
  if (lastHit_ != SDL_HITTEST_DRAGGABLE) return false;
  const bool twice = lastDragPress_ && now - *lastDragPress_ <= kDoubleClickTime &&
                     std::abs(lastHitAt_.x - lastDragAt_.x) <= kWobble &&
                     std::abs(lastHitAt_.y - lastDragAt_.y) <= kWobble;
  // A third press starts the count again.
  lastDragPress_ = twice ? std::nullopt : std::optional<absl::Time>(now);
  lastDragAt_ = lastHitAt_;
  return twice;
}

SDL_HitTestResult Window::hitAt(SDL_Window* win, const SDL_Point* p) const {
  // The window manager's frame moves and resizes a decorated window.
  if (decorated_) return SDL_HITTEST_NORMAL;
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(win, &w, &h);
  if (!(SDL_GetWindowFlags(win) & SDL_WINDOW_MAXIMIZED)) {
    bool left = p->x < kResizeBorder;
    bool right = p->x >= w - kResizeBorder;
    bool top = p->y < kResizeBorder;
    bool bottom = p->y >= h - kResizeBorder;
    if (top && left) return SDL_HITTEST_RESIZE_TOPLEFT;
    if (top && right) return SDL_HITTEST_RESIZE_TOPRIGHT;
    if (bottom && left) return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    if (bottom && right) return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    if (left) return SDL_HITTEST_RESIZE_LEFT;
    if (right) return SDL_HITTEST_RESIZE_RIGHT;
    if (top) return SDL_HITTEST_RESIZE_TOP;
    if (bottom) return SDL_HITTEST_RESIZE_BOTTOM;
  }
  // The views give their areas in interface points.
  auto px = static_cast<float>(p->x) / scale_;
  auto py = static_cast<float>(p->y) / scale_;
  for (const Rect& r : controls_) {
    if (r.contains(px, py)) return SDL_HITTEST_NORMAL;
  }
  for (const Rect& r : drag_) {
    if (r.contains(px, py)) return SDL_HITTEST_DRAGGABLE;
  }
  return SDL_HITTEST_NORMAL;
}

void Window::show() {
  SDL_ShowWindow(window_);
  // A minimised window comes back as from its task bar entry.
  if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window_);
  SDL_RaiseWindow(window_);
}

void Window::hide() {
  rememberFrame();
  SDL_HideWindow(window_);
}

bool Window::visible() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0; }

void Window::minimize() { SDL_MinimizeWindow(window_); }

bool Window::zoomed() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0; }

void Window::toggleZoom() {
  if (zoomed()) {
    SDL_RestoreWindow(window_);
  } else {
    SDL_MaximizeWindow(window_);
  }
}

void Window::setDragAreas(std::vector<Rect> drag, std::vector<Rect> controls) {
  drag_ = std::move(drag);
  controls_ = std::move(controls);
}

void Window::setContentScale(float scale) {
  if (scale <= 0 || scale == scale_) return;
  scale_ = scale;
  applyMinimumSize();
}

void Window::applyMinimumSize() {
  SDL_Rect usable{0, 0, kMaxSide, kMaxSide};
  const int display = SDL_GetWindowDisplayIndex(window_);
  SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable);
  SDL_SetWindowMinimumSize(
      window_, std::min(static_cast<int>(static_cast<float>(options_.minWidth) * scale_), usable.w),
      std::min(static_cast<int>(static_cast<float>(options_.minHeight) * scale_), usable.h));
}

void Window::setSystemDecorations(bool on) {
  if (on == decorated_) return;
  decorated_ = on;
  SDL_SetWindowBordered(window_, on ? SDL_TRUE : SDL_FALSE);
}

int Window::width() const {
  int w = 0;
  SDL_GetWindowSize(window_, &w, nullptr);
  return w;
}

int Window::height() const {
  int h = 0;
  SDL_GetWindowSize(window_, nullptr, &h);
  return h;
}

float Window::pixelRatio() const {
  int pw = 0;
  SDL_GL_GetDrawableSize(window_, &pw, nullptr);
  int w = width();
  // Falls back to 1 when either width is zero, which also avoids dividing by zero; 2000 pixels
  // over 1000 points gives 2.
  return w > 0 && pw > 0 ? static_cast<float>(pw) / static_cast<float>(w) : 1.0f;
}

void Window::rememberFrame() const {
  // A maximized frame is not stored, so the last normal one stays in the file.
  if (options_.stateFile.empty() || zoomed()) return;
  int x = 0;
  int y = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  // Starts from the existing file so that entries under other keys survive, in their order. If it
  // cannot be read or is not an object, the new file holds this window's entry alone.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  if (absl::StatusOr<std::string> old = readFile(options_.stateFile, 64 * 1024); old.ok()) {
    nlohmann::ordered_json prev = nlohmann::ordered_json::parse(*old, nullptr, false);
    if (prev.is_object()) j = std::move(prev);
  }
  j[options_.stateKey] = {{"x", x}, {"y", y}, {"width", width()}, {"height", height()}};
  if (absl::Status st = writeFileAtomic(options_.stateFile, j.dump(2)); !st.ok()) {
    logf("window state: {}", st.ToString());
  }
}

}  // namespace mirkle::platform

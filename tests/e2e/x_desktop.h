#pragma once

// The desktop around the window as a user has it: a real window manager (openbox) on the test's X
// display, and the pointer driven through XTest, so that input travels the X server's own road
// (pointer events, focus, the window manager's placement and moves) as a mouse's does.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <SDL.h>
#include <SDL_syswm.h>

extern char** environ;

namespace mirkle::test_support {

// One X connection of the test's own, beside SDL's.
class XDesktop {
 public:
  XDesktop() : dpy_(XOpenDisplay(nullptr)) {}
  ~XDesktop() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  XDesktop(const XDesktop&) = delete;
  XDesktop& operator=(const XDesktop&) = delete;

  bool ok() const { return dpy_ != nullptr; }
  Display* display() const { return dpy_; }
  ::Window root() const { return DefaultRootWindow(dpy_); }

  // Whether a window manager that follows the usual hints runs on the display.
  bool windowManagerRunning() {
    const Atom check = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(dpy_, root(), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data) == Success &&
                       count == 1;
    if (data) XFree(data);
    return found;
  }

  // Where the window's top-left corner really is on the screen, whatever SDL believes.
  std::pair<int, int> screenPosition(::Window w) {
    int x = 0, y = 0;
    ::Window child = None;
    XTranslateCoordinates(dpy_, w, root(), 0, 0, &x, &y, &child);
    return {x, y};
  }

  // The pointer moved to (x, y) on the screen, as a mouse moves it.
  void pointerTo(int x, int y) {
    XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
    XSync(dpy_, False);
  }
  void button(bool down, unsigned int which = 1) {
    XTestFakeButtonEvent(dpy_, which, down ? True : False, CurrentTime);
    XSync(dpy_, False);
  }
  void key(KeySym sym, bool down) {
    XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, sym), down ? True : False, CurrentTime);
    XSync(dpy_, False);
  }

  // Asks the window manager to move the window, as a pager or a keyboard move does.
  void askWindowManagerToMove(::Window w, int x, int y) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy_, "_NET_MOVERESIZE_WINDOW", False);
    ev.xclient.format = 32;
    // Gravity from the window, x and y given, source: a pager.
    ev.xclient.data.l[0] = (1 << 8) | (1 << 9) | (2 << 12);
    ev.xclient.data.l[1] = x;
    ev.xclient.data.l[2] = y;
    XSendEvent(dpy_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XSync(dpy_, False);
  }

  // The X resources (the root window's RESOURCE_MANAGER), as xrdb sets them; empty removes them.
  void setResources(const std::string& text) {
    const Atom property = XInternAtom(dpy_, "RESOURCE_MANAGER", False);
    if (text.empty()) {
      XDeleteProperty(dpy_, root(), property);
    } else {
      XChangeProperty(dpy_, root(), property, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
    }
    XSync(dpy_, False);
  }

  // The top-level client windows the window manager lists.
  std::vector<::Window> clientWindows() {
    const Atom list = XInternAtom(dpy_, "_NET_CLIENT_LIST", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<::Window> out;
    if (XGetWindowProperty(dpy_, root(), list, 0, 1024, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
      const auto* ids = reinterpret_cast<const unsigned long*>(data);
      out.assign(ids, ids + count);
    }
    if (data) XFree(data);
    return out;
  }

 private:
  Display* dpy_;
};

// The X window behind an SDL window.
inline ::Window xWindowOf(SDL_Window* w) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return None;
  return info.info.x11.window;
}

// openbox on the test's display for the life of the object, unless a window manager runs there
// already. Its configuration is the stock one but for no session manager and no start-up apps.
class WindowManager {
 public:
  // Empty when openbox is not installed or does not come up.
  static std::optional<WindowManager> start(XDesktop& x) {
    WindowManager wm;
    if (x.windowManagerRunning()) return wm;
    char sm[] = "--sm-disable";
    char name[] = "openbox";
    char* argv[] = {name, sm, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&wm.pid_, "openbox", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return std::nullopt;
    for (int i = 0; i < 200 && !x.windowManagerRunning(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!x.windowManagerRunning()) return std::nullopt;
    return wm;
  }
  WindowManager(WindowManager&& o) noexcept : pid_(std::exchange(o.pid_, 0)) {}
  WindowManager& operator=(WindowManager&& o) noexcept {
    stop();
    pid_ = std::exchange(o.pid_, 0);
    return *this;
  }
  ~WindowManager() { stop(); }

 private:
  WindowManager() = default;
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
  }
  pid_t pid_ = 0;
};

}  // namespace mirkle::test_support

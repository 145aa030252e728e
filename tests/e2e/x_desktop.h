#pragma once

// The desktop around the window as a user has it: a real window manager (openbox) on the test's X
// display, and the pointer driven through XTest, so that input travels the X server's own road
// (pointer events, focus, the window manager's placement and moves) as a mouse's does.

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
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

  // Whether the window manager frames a new window: a small window of the test's own is mapped
  // and, once reparented away from the root, removed. A map request that reaches openbox while
  // it is still starting can be dropped for good, so an unframed probe is replaced by a new one
  // every second until the deadline.
  bool managesNewWindows(std::chrono::steady_clock::time_point deadline) {
    while (std::chrono::steady_clock::now() < deadline) {
      const ::Window probe = XCreateSimpleWindow(dpy_, root(), 0, 0, 1, 1, 0, 0, 0);
      XMapWindow(dpy_, probe);
      XSync(dpy_, False);
      bool framed = false;
      for (int i = 0; i < 20 && !framed; ++i) {
        ::Window rootReturn = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(dpy_, probe, &rootReturn, &parent, &children, &count)) {
          framed = parent != root();
          if (children) XFree(children);
        }
        if (!framed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      XDestroyWindow(dpy_, probe);
      XSync(dpy_, False);
      if (framed) return true;
    }
    return false;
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
    // Gravity from the window, x and y given, source: a pager.
    sendToRoot(w, "_NET_MOVERESIZE_WINDOW", {(1 << 8) | (1 << 9) | (2 << 12), x, y});
  }

  // A key that types `c` (ASCII) and whether Shift must be held for it.
  std::pair<KeySym, bool> keyFor(char c) {
    const char name[2] = {c, '\0'};
    KeySym sym = XStringToKeysym(name);
    switch (c) {
      case '/':
        sym = XK_slash;
        break;
      case '~':
        sym = XK_asciitilde;
        break;
      case '.':
        sym = XK_period;
        break;
      case '_':
        sym = XK_underscore;
        break;
      case '-':
        sym = XK_minus;
        break;
      case ' ':
        sym = XK_space;
        break;
      default:
        break;
    }
    const KeyCode code = XKeysymToKeycode(dpy_, sym);
    return {sym, XkbKeycodeToKeysym(dpy_, code, 0, 0) != sym};
  }

  // The ICCCM state the window manager keeps on the window: NormalState, IconicState, or
  // WithdrawnState when it keeps none.
  long wmState(::Window w) {
    const Atom state = XInternAtom(dpy_, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long out = WithdrawnState;
    if (XGetWindowProperty(dpy_, w, state, 0, 2, False, state, &type, &format, &count, &after,
                           &data) == Success &&
        data && count >= 1) {
      out = reinterpret_cast<const long*>(data)[0];
    }
    if (data) XFree(data);
    return out;
  }

  // Asks the window manager to activate the window, as a task bar does when its entry is
  // clicked; and to close it, as the task bar's Close (or the window manager's Alt+F4) does.
  void askWindowManagerToActivate(::Window w) { sendToRoot(w, "_NET_ACTIVE_WINDOW", {2, 0, 0}); }
  void askWindowManagerToClose(::Window w) { sendToRoot(w, "_NET_CLOSE_WINDOW", {0, 2}); }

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
  void sendToRoot(::Window w, const char* message, std::vector<long> data) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy_, message, False);
    ev.xclient.format = 32;
    for (size_t i = 0; i < data.size() && i < 5; ++i) ev.xclient.data.l[i] = data[i];
    XSendEvent(dpy_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XSync(dpy_, False);
  }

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
    // openbox announces itself before it is ready: on a cold machine it first builds the font
    // cache, and a window mapped in between may never be managed. Ready means it has framed a
    // window of ours.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!x.windowManagerRunning()) {
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!x.managesNewWindows(deadline)) return std::nullopt;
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

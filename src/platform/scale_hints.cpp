// Apart from the rest of the platform layer: Xlib's macros (Status, None, Bool) must meet no
// other header.

#include "platform/scale_hints.h"

#include <cstdlib>
#include <cstring>
#include <string>

// clang-format off
#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

namespace mirkle::platform {
namespace {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

// The root window's RESOURCE_MANAGER on a connection of its own; empty without an X display.
std::string xResources() {
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return {};
  std::string out;
  const Atom property = XInternAtom(dpy, "RESOURCE_MANAGER", True);
  if (property != None) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // At most 1 MiB: the resources are a few lines.
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), property, 0, 1 << 18, False, XA_STRING,
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 8) {
      out.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) XFree(data);
  }
  XCloseDisplay(dpy);
  return out;
}

}  // namespace

DesktopScaleHints readScaleHints() {
  DesktopScaleHints h;
  // Before SDL's video starts, the driver it will take: Wayland only when asked for.
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::optional<std::string> asked = env("SDL_VIDEODRIVER");
  h.logicalPoints = driver != nullptr ? std::strcmp(driver, "wayland") == 0
                                      : asked && asked->starts_with("wayland");
  h.gdkScale = env("GDK_SCALE");
  h.gdkDpiScale = env("GDK_DPI_SCALE");
  if (!h.logicalPoints) h.xftDpi = xftDpiOf(xResources());
  return h;
}

}  // namespace mirkle::platform

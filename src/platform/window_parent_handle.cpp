// Apart from the rest of the window: the system window headers bring X11's macros (Status,
// None, Bool), which must not meet any other header.

#include "platform/window.h"
// clang-format off
#include "absl/strings/str_format.h"
#include <SDL_syswm.h>
// clang-format on

namespace mirkle::platform {

std::string Window::dialogParentHandle() const {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  return absl::StrFormat("x11:%x", static_cast<unsigned long>(info.info.x11.window));
}

}  // namespace mirkle::platform

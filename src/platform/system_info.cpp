/*
 * Builds the display strings for versions and platform from three sources: compiler macros fixed
 * at build time, the SDL library loaded at run time, and the kernel's answer to uname.
 */
#include "platform/system_info.h"

#include <sys/utsname.h>

#include <SDL.h>
#include <imgui.h>

#include <version>

#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"

namespace mirkle::platform {

std::string runtimeVersion() {
  // Clang defines __GNUC__ too, so its test has to come first or Clang builds would be labelled
  // GCC.
  std::string compiler;
#if defined(__clang__)
  compiler =
      absl::StrCat("Clang ", __clang_major__, ".", __clang_minor__, ".", __clang_patchlevel__);
#elif defined(__GNUC__)
  compiler = absl::StrCat("GCC ", __GNUC__, ".", __GNUC_MINOR__, ".", __GNUC_PATCHLEVEL__);
#else
  compiler = "C++";
#endif
#if defined(_GLIBCXX_RELEASE)
  return absl::StrCat(compiler, " · libstdc++ ", _GLIBCXX_RELEASE);
#elif defined(_LIBCPP_VERSION)
  return absl::StrCat(compiler, " · libc++ ", _LIBCPP_VERSION);
#else
  return compiler;
#endif
}

std::string frameworkVersion() {
  SDL_version v;
  SDL_GetVersion(&v);
  return absl::StrCat("Dear ImGui ", IMGUI_VERSION, " · SDL ", v.major, ".", v.minor, ".", v.patch);
}

std::string platformName() {
  utsname u{};
  if (uname(&u) != 0) return "?";
  std::string os = absl::AsciiStrToLower(u.sysname);
  std::string arch = u.machine;
  // Linux on x86_64 ends as "linux/amd64"; a machine name that matches none of these tests passes
  // through unchanged.
  if (arch == "x86_64") arch = "amd64";
  if (arch == "aarch64") arch = "arm64";
  if (arch == "i686" || arch == "i386") arch = "386";
  return absl::StrCat(os, "/", arch);
}

}  // namespace mirkle::platform

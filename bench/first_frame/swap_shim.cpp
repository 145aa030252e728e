// Preloaded into a program under measurement: at its first buffer swap it writes the monotonic
// clock, in nanoseconds, to the file descriptor named by MIRKLE_BENCH_SWAP_FD, then swaps. With
// MIRKLE_BENCH_EXIT_AFTER_SWAP set the program ends right after that swap, so that a profile
// of its start holds nothing else.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

struct SDL_Window;

extern "C" __attribute__((visibility("default"))) void SDL_GL_SwapWindow(SDL_Window* window) {
  using Swap = void (*)(SDL_Window*);
  static const auto real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
  static bool told = false;
  if (!told) {
    told = true;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const int64_t ns = int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
    if (const char* fd = std::getenv("MIRKLE_BENCH_SWAP_FD")) {
      if (::write(std::atoi(fd), &ns, sizeof ns) != sizeof ns) std::abort();
    }
  }
  if (real != nullptr) real(window);
  if (std::getenv("MIRKLE_BENCH_EXIT_AFTER_SWAP") != nullptr) _exit(0);
}

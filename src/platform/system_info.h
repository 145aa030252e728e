#pragma once

#include <string>

namespace mirkle::platform {

// "GCC 12.2.0 · libstdc++ 12": the compiler and C++ library this program was built with.
std::string runtimeVersion();

// "Dear ImGui 1.86 · SDL 2.26.5": the view library and the SDL the program runs on.
std::string frameworkVersion();

// Operating system and processor joined by a slash, in the usual short names ("linux/amd64").
std::string platformName();

}  // namespace mirkle::platform

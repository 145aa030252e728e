#pragma once

#include <filesystem>
#include <string>

namespace mirkle {

// A folder as the pages show it: under the user's home folder it starts with "~", as a shell
// would write it; anywhere else it stays whole.
std::string shownFolder(const std::filesystem::path& folder, const std::filesystem::path& home);
std::string shownFolder(const std::filesystem::path& folder);

}  // namespace mirkle

#pragma once

// The comp text files built into the program (embedded from src/comps/texts at build time).

#include <optional>
#include <string_view>

namespace mirkle {

// The bytes of the built-in file `name` ("comps/en.json"), or none when there is no such file.
std::optional<std::string_view> builtinCompTextFile(std::string_view name);

}  // namespace mirkle

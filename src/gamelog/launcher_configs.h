#pragma once

// The two launcher files that name Wine prefixes outside the launchers' own folders: Steam's
// list of libraries and Lutris' game configurations. Text in, values out; a damaged file yields
// what could be read before the damage.

#include <string>
#include <string_view>
#include <vector>

namespace mirkle::gamelog {

// The "path" values of a Steam libraryfolders.vdf (Valve's KeyValues text), in file order.
std::vector<std::string> steamLibraryPaths(std::string_view vdf);

// The `prefix` of the top-level `game` section of a Lutris game configuration (YAML), without
// its quotes; empty when there is none.
std::string lutrisGamePrefix(std::string_view yml);

}  // namespace mirkle::gamelog

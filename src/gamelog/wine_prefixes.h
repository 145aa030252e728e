#pragma once

// Finding the Wine prefixes the user's launchers made (Linux), and the folders their drive
// letters map. The walk looks at fixed depths only: it never crawls the home folder or follows a
// folder it does not know, so symlink loops and drives mapped to "/" cost nothing extra.

#include <filesystem>
#include <vector>

#include "gamelog/logdir.h"

namespace mirkle::gamelog {

// The prefixes (folders holding drive_c) in the order they are searched: $WINEPREFIX, ~/.wine,
// Lutris (~/Games/*, then the prefixes its game configurations name), Bottles, Steam's Proton
// prefixes in every library of every Steam root, then ~/.local/share/wineprefixes/* and
// ~/.PlayOnLinux/wineprefix/*. Each real folder once, under the name first met.
std::vector<std::filesystem::path> findWinePrefixes(const UserPlaces& places);

// The folders a prefix's drive letters map, unchecked: its drive_c first, then the targets of
// the other letters in its dosdevices in order (c:, mapping drive_c, is not repeated). A target
// may be missing or a loop; whoever looks into it finds that out.
std::vector<std::filesystem::path> prefixDrives(const std::filesystem::path& prefix);

}  // namespace mirkle::gamelog

#include "gamelog/wine_prefixes.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>

#include "absl/status/statusor.h"
#include "gamelog/launcher_configs.h"
#include "gamelog/visited_folders.h"
#include "platform/atomic_file.h"

namespace mirkle::gamelog {

namespace fs = std::filesystem;

namespace {

// Launcher files are small; anything larger is not one and is not read whole.
constexpr size_t kMaxLauncherFileBytes = size_t{1} << 20;

// `base`/`rel`, or nothing when `base` is unknown (a path relative to the working folder would
// be a guess).
fs::path under(const fs::path& base, std::string_view rel) {
  return base.empty() ? fs::path() : base / rel;
}

// The entries of `dir` in name order; none when it cannot be listed.
std::vector<fs::path> entries(const fs::path& dir) {
  std::vector<fs::path> out;
  if (dir.empty()) return out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The text of a launcher file; empty when it is missing, not a regular file (a FIFO would
// block the read) or too large.
std::string readLauncherFile(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return {};
  absl::StatusOr<std::string> text = readFile(path, kMaxLauncherFileBytes);
  return text.ok() ? std::move(*text) : std::string();
}

// A launcher's value made a path: "~" is the home folder; relative values are dropped.
fs::path launcherPath(const std::string& value, const fs::path& home) {
  if (value == "~") return home;
  if (value.starts_with("~/")) return home.empty() ? fs::path() : home / value.substr(2);
  fs::path p(value);
  return p.is_absolute() ? p : fs::path();
}

class PrefixWalk {
 public:
  explicit PrefixWalk(const UserPlaces& places) : places_(places) {}

  std::vector<fs::path> run() && {
    add(places_.winePrefix);
    add(under(places_.home, ".wine"));
    addEach(under(places_.home, "Games"));
    for (const fs::path& games :
         {under(places_.configHome, "lutris/games"), under(places_.dataHome, "lutris/games"),
          under(places_.home, ".var/app/net.lutris.Lutris/config/lutris/games"),
          under(places_.home, ".var/app/net.lutris.Lutris/data/lutris/games")}) {
      addLutrisConfigs(games);
    }
    addEach(under(places_.dataHome, "bottles/bottles"));
    addEach(under(places_.home, ".var/app/com.usebottles.bottles/data/bottles/bottles"));
    addSteam();
    addEach(under(places_.dataHome, "wineprefixes"));
    addEach(under(places_.home, ".PlayOnLinux/wineprefix"));
    return std::move(found_);
  }

 private:
  // Known by its drive_c: one look tells both that it is a prefix and whether it was met before.
  void add(const fs::path& prefix) {
    if (!prefix.empty() && seen_.add(prefix / "drive_c")) found_.push_back(prefix);
  }

  // Every prefix directly inside `dir`.
  void addEach(const fs::path& dir) {
    for (const fs::path& p : entries(dir)) add(p);
  }

  void addLutrisConfigs(const fs::path& dir) {
    for (const fs::path& p : entries(dir)) {
      if (p.extension() != ".yml") continue;
      add(launcherPath(lutrisGamePrefix(readLauncherFile(p)), places_.home));
    }
  }

  // Every root is a library of its own and lists the others in steamapps/libraryfolders.vdf.
  // The roots are often symlinks to one another, and a library may be listed by several.
  void addSteam() {
    const fs::path roots[] = {
        under(places_.dataHome, "Steam"),
        under(places_.home, ".steam/steam"),
        under(places_.home, ".steam/root"),
        under(places_.home, ".var/app/com.valvesoftware.Steam/.local/share/Steam"),
        under(places_.home, ".var/app/com.valvesoftware.Steam/data/Steam"),
    };
    VisitedFolders seenLibraries;
    std::vector<fs::path> libraries;
    for (const fs::path& root : roots) {
      if (!root.empty() && seenLibraries.add(root)) libraries.push_back(root);
    }
    const size_t rootCount = libraries.size();
    for (size_t i = 0; i < rootCount; ++i) {
      const fs::path vdf = libraries[i] / "steamapps/libraryfolders.vdf";
      for (const std::string& value : steamLibraryPaths(readLauncherFile(vdf))) {
        fs::path library = launcherPath(value, places_.home);
        if (!library.empty() && seenLibraries.add(library)) libraries.push_back(library);
      }
    }
    for (const fs::path& library : libraries) {
      for (const fs::path& game : entries(library / "steamapps/compatdata")) add(game / "pfx");
    }
  }

  const UserPlaces& places_;
  VisitedFolders seen_;
  std::vector<fs::path> found_;
};

// "c:" … "z:": Wine's drive letters; dosdevices also holds devices such as "com1" and "c::".
bool isDriveLetter(const std::string& name) {
  return name.size() == 2 && name[0] >= 'a' && name[0] <= 'z' && name[1] == ':';
}

}  // namespace

std::vector<fs::path> findWinePrefixes(const UserPlaces& places) {
  return PrefixWalk(places).run();
}

std::vector<fs::path> prefixDrives(const fs::path& prefix) {
  std::vector<fs::path> drives = {prefix / "drive_c"};
  for (const fs::path& link : entries(prefix / "dosdevices")) {
    if (!isDriveLetter(link.filename().string())) continue;
    // The link's own target rather than the fully resolved path: one read instead of a look at
    // every folder on the way, which the walk repeats for every prefix.
    std::error_code ec;
    fs::path target = fs::read_symlink(link, ec);
    if (ec) {
      target = link;  // a folder of its own, or nothing usable: left to the caller's look
    } else if (target.is_relative()) {
      target = (link.parent_path() / target).lexically_normal();
    }
    if (std::find(drives.begin(), drives.end(), target) == drives.end()) {
      drives.push_back(std::move(target));
    }
  }
  return drives;
}

}  // namespace mirkle::gamelog

// Linux: the game runs inside a Wine prefix made by one of a few launchers (plain Wine, Lutris,
// Bottles, Steam's Proton), so its folders are looked for on the drives of those prefixes and
// its log.config in the Windows user folders of the prefix it is installed in.

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "gamelog/logdir.h"
#include "gamelog/visited_folders.h"
#include "gamelog/wine_prefixes.h"

namespace mirkle::gamelog {

namespace fs = std::filesystem;

namespace {

// Where on a drive the installer puts the game, and where people move it to.
constexpr std::array<const char*, 4> kInstallDirs = {
    "Program Files (x86)/Hearthstone",
    "Program Files/Hearthstone",
    "Hearthstone",
    "Games/Hearthstone",
};

std::string loginName() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buf(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
  passwd pw{};
  passwd* result = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr &&
      result->pw_name != nullptr) {
    return result->pw_name;
  }
  return {};
}

// Most places hold no game: one look at the folder settles those.
bool isInstallation(const fs::path& dir) {
  std::error_code ec;
  return fs::is_directory(dir, ec) &&
         (fs::is_directory(dir / "Logs", ec) || fs::is_regular_file(dir / "Hearthstone.exe", ec));
}

std::optional<fs::file_time_type> writeTime(const fs::path& path) {
  std::error_code ec;
  fs::file_time_type t = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return t;
}

// The game makes a folder in Logs at every launch.
bool hasLaunchFolder(const fs::path& logs) {
  std::error_code ec;
  for (fs::directory_iterator it(logs, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code typeEc;
    if (it->is_directory(typeEc)) return true;
  }
  return false;
}

// When the game last wrote into an installation: its newest Power.log, or the Logs folder itself
// when a launch folder was made in it. None when it holds neither.
std::optional<fs::file_time_type> lastPlayed(const fs::path& dir) {
  const fs::path logs = dir / "Logs";
  std::optional<fs::file_time_type> last;
  if (fs::path power = newestLogFile(logs, "Power"); !power.empty()) last = writeTime(power);
  if (hasLaunchFolder(logs)) {
    if (std::optional<fs::file_time_type> t = writeTime(logs); t && (!last || *t > *last)) {
      last = t;
    }
  }
  return last;
}

// The prefix whose drive_c `dir` lies in, by the names of its folders.
fs::path prefixAbove(const fs::path& dir) {
  for (fs::path p = dir.lexically_normal(); p.has_relative_path(); p = p.parent_path()) {
    std::error_code ec;
    if (p.filename() == "drive_c" && fs::is_directory(p, ec)) return p.parent_path();
  }
  return {};
}

bool isInside(const fs::path& path, const fs::path& folder) {
  return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first ==
         folder.end();
}

// The prefix the game in `dir` runs in: the one whose drive_c holds it (as named, then as the
// real folder), else the known prefix with the deepest drive letter holding it. A drive mapped to
// "/" does not count: Wine maps one in every prefix, so it says nothing of where the game lives.
fs::path prefixOf(const fs::path& dir, const UserPlaces& places) {
  if (fs::path prefix = prefixAbove(dir); !prefix.empty()) return prefix;
  std::error_code ec;
  const fs::path real = fs::canonical(dir, ec);
  if (ec) return {};
  if (fs::path prefix = prefixAbove(real); !prefix.empty()) return prefix;
  fs::path best;
  std::ptrdiff_t bestDepth = 1;  // "/" alone
  for (const fs::path& prefix : findWinePrefixes(places)) {
    for (const fs::path& drive : prefixDrives(prefix)) {
      const fs::path root = fs::canonical(drive, ec);
      if (ec) continue;
      const std::ptrdiff_t depth = std::distance(root.begin(), root.end());
      if (depth > bestDepth && isInside(real, root)) {
        best = prefix;
        bestDepth = depth;
      }
    }
  }
  return best;
}

// Proton prefixes are <library>/steamapps/compatdata/<id>/pfx; their Windows user is steamuser.
bool isProtonPrefix(const fs::path& prefix) {
  return prefix.filename() == "pfx" &&
         prefix.parent_path().parent_path().filename() == "compatdata";
}

}  // namespace

std::vector<fs::path> logConfigPaths(const fs::path& installDir, const UserPlaces& places) {
  if (installDir.empty()) return {};
  const fs::path prefix = prefixOf(installDir, places);
  if (prefix.empty()) return {};
  const fs::path users = prefix / "drive_c" / "users";
  std::error_code ec;
  // Only a prefix that Wine has set up: writing would otherwise make a fake one.
  if (!fs::is_directory(users, ec)) return {};
  std::vector<std::string> names;
  for (fs::directory_iterator it(users, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code typeEc;
    std::string name = it->path().filename().string();
    if (name != "Public" && it->is_directory(typeEc)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) {
    // Wine makes the user folder at the first start; it takes the login name, Proton its own.
    std::string user = isProtonPrefix(prefix) ? "steamuser" : loginName();
    if (user.empty()) return {};
    names.push_back(std::move(user));
  }
  std::vector<fs::path> out;
  for (const std::string& name : names) {
    out.push_back(users / name / "AppData" / "Local" / "Blizzard" / "Hearthstone" / "log.config");
  }
  return out;
}

bool gameInstalledIn(const fs::path& installDir) {
  if (installDir.empty()) return false;
  std::error_code ec;
  return fs::is_regular_file(installDir / "Hearthstone.exe", ec) ||
         fs::is_directory(installDir / "Hearthstone_Data", ec);
}

std::vector<fs::path> discoverHearthstoneDirs(const UserPlaces& places) {
  struct Installation {
    fs::path dir;
    std::optional<fs::file_time_type> played;
  };
  std::vector<Installation> found;
  // One drive is often mapped by many prefixes ("/" by all of them): it is searched once.
  VisitedFolders searchedDrives, seenInstalls;
  for (const fs::path& prefix : findWinePrefixes(places)) {
    for (const fs::path& drive : prefixDrives(prefix)) {
      if (!searchedDrives.add(drive)) continue;
      for (const char* rel : kInstallDirs) {
        fs::path dir = drive / rel;
        if (isInstallation(dir) && seenInstalls.add(dir)) {
          found.push_back({dir, lastPlayed(dir)});
        }
      }
    }
  }
  // The most recently played first; never played ones last, in the order they were found.
  std::stable_sort(found.begin(), found.end(), [](const Installation& a, const Installation& b) {
    if (a.played && b.played) return *a.played > *b.played;
    return a.played.has_value() && !b.played.has_value();
  });
  std::vector<fs::path> out;
  out.reserve(found.size());
  for (Installation& i : found) out.push_back(std::move(i.dir));
  return out;
}

}  // namespace mirkle::gamelog

// Linux: the game runs inside a Wine prefix (plain Wine, Lutris or a Battle.net installer
// script), so every location is relative to the prefixes people usually use.

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <system_error>

#include "gamelog/logdir.h"

namespace mirkle::gamelog {

namespace fs = std::filesystem;

namespace {

// Prefixes relative to the home directory, most common first.
constexpr std::array<const char*, 6> kWinePrefixes = {
    ".wine",
    "Games/battlenet",
    "Games/battle-net",
    "Games/hearthstone",
    "Games/blizzard",
    ".local/share/wineprefixes/battlenet",
};

constexpr std::array<const char*, 2> kInstallDirs = {
    "drive_c/Program Files (x86)/Hearthstone",
    "drive_c/Program Files/Hearthstone",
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

}  // namespace

std::vector<fs::path> logConfigPaths(const fs::path& home) {
  std::vector<fs::path> out;
  if (home.empty()) return out;
  const std::string login = loginName();
  for (const char* rel : kWinePrefixes) {
    fs::path users = home / rel / "drive_c" / "users";
    std::error_code ec;
    // Only prefixes that exist: writing would otherwise create a fake prefix.
    if (!fs::is_directory(users, ec)) continue;
    std::vector<std::string> names;
    for (fs::directory_iterator it(users, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (name != "Public" && it->is_directory(ec)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    if (names.empty() && !login.empty()) names.push_back(login);
    for (const std::string& name : names) {
      out.push_back(users / name / "AppData" / "Local" / "Blizzard" / "Hearthstone" / "log.config");
    }
  }
  return out;
}

std::vector<fs::path> discoverHearthstoneDirs(const fs::path& home) {
  std::vector<fs::path> out;
  if (home.empty()) return out;
  for (const char* rel : kWinePrefixes) {
    for (const char* dir : kInstallDirs) out.push_back(home / rel / dir);
  }
  return out;
}

}  // namespace mirkle::gamelog

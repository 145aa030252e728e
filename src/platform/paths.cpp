#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "absl/strings/str_cat.h"
#include "platform/errno_status.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

absl::StatusOr<fs::path> homeDir() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return fs::path(home);
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
    return fs::path(pw->pw_dir);
  }
  return absl::NotFoundError("no home directory");
}

absl::Status createDirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return absl::UnavailableError(absl::StrCat("create ", dir.string(), ": ", ec.message()));
  return absl::OkStatus();
}

// `$variable`/mirkle when the variable holds an absolute path, else ~/`fallback`/mirkle; created
// private (0700), and made private when an earlier version left it readable by others.
absl::StatusOr<fs::path> xdgDir(const char* variable, const char* fallback) {
  fs::path base;
  if (const char* xdg = std::getenv(variable); xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    absl::StatusOr<fs::path> home = homeDir();
    if (!home.ok()) return home.status();
    base = *home / fallback;
  }
  if (absl::Status st = createDirs(base); !st.ok()) return st;
  fs::path dir = base / "mirkle";
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return errnoError(errno, absl::StrCat("mkdir ", dir.string()));
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return absl::FailedPreconditionError(absl::StrCat(dir.string(), " is not a folder"));
  }
  // Only a folder of the user's own is tightened; a shared one set up by hand is left as it is.
  if (st.st_uid == ::getuid() && (st.st_mode & 077) != 0) ::chmod(dir.c_str(), 0700);
  return dir;
}

}  // namespace

absl::StatusOr<fs::path> userDataDir() { return xdgDir("XDG_CONFIG_HOME", ".config"); }

absl::StatusOr<fs::path> userCacheDir() { return xdgDir("XDG_CACHE_HOME", ".cache"); }

}  // namespace mirkle

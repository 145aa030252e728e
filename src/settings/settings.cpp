#include "settings/settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "platform/atomic_file.h"
#include "platform/log.h"

namespace mirkle {
namespace fs = std::filesystem;

CompendiumFilters FilterState::persisted() const {
  CompendiumFilters f;
  f.View = view;
  f.Mode = mode;
  if (tier != 0) f.Tier = tier;
  if (race == neutralRaceValue) {
    f.Race = "";
  } else if (!race.empty()) {
    f.Race = race;
  }
  if (!mechanic.empty()) f.Mechanic = mechanic;
  return f;
}

FilterState filtersFromSettings(const std::optional<CompendiumFilters>& filters) {
  FilterState s;
  if (!filters) return s;
  const CompendiumFilters& f = *filters;
  if (f.View && (*f.View == "heroes" || *f.View == "spells")) s.view = *f.View;
  if (f.Mode && *f.Mode == "duos") s.mode = "duos";
  if (f.Tier && *f.Tier >= 1 && *f.Tier <= 7) s.tier = *f.Tier;
  if (f.Race) s.race = f.Race->empty() ? neutralRaceValue : *f.Race;
  if (f.Mechanic) s.mechanic = *f.Mechanic;
  return s;
}

void normalizeSettings(Settings& s) {
  if (s.Theme != "light" && s.Theme != "dark") s.Theme = "system";
  if (s.StartPage != "settings") s.StartPage = "home";
  if (s.Language != "en" && s.Language != "ja" && s.Language != "zh-Hans") s.Language.clear();
  if (s.CloseAction != "quit") s.CloseAction = "background";
  if (s.StatsRangeDays != 7 && s.StatsRangeDays != 30 && s.StatsRangeDays != 90) {
    s.StatsRangeDays = 0;
  }
  if (s.InterfaceSize < 80 || s.InterfaceSize > 200) s.InterfaceSize = 0;
}

std::string encodeSettings(const Settings& s) {
  using json = nlohmann::ordered_json;
  json j = json::object();
  j["theme"] = s.Theme;
  j["startPage"] = s.StartPage;
  if (!s.Language.empty()) j["language"] = s.Language;
  j["notifications"] = s.Notifications;
  // Left out while it is the default, as older versions wrote the file.
  if (s.CloseAction != "background") j["closeAction"] = s.CloseAction;
  if (s.LogScanConsent) j["logScanConsent"] = *s.LogScanConsent;
  if (!s.LogScanDir.empty()) j["logScanDir"] = s.LogScanDir;
  if (!s.ChooserFolder.empty()) j["chooserFolder"] = s.ChooserFolder;
  if (s.StatsRangeDays != 0) j["statsRangeDays"] = s.StatsRangeDays;
  if (s.Filters) {
    const CompendiumFilters& f = *s.Filters;
    json fj = json::object();
    if (f.View) fj["view"] = *f.View;
    if (f.Mode) fj["mode"] = *f.Mode;
    if (f.Tier) fj["tier"] = *f.Tier;
    if (f.Race) fj["race"] = *f.Race;
    if (f.Mechanic) fj["mechanic"] = *f.Mechanic;
    j["filters"] = std::move(fj);
  }
  if (s.InterfaceSize != 0) j["interfaceSize"] = s.InterfaceSize;
  if (s.SystemTitleBar) j["systemTitleBar"] = true;
  // A folder name need not be valid UTF-8; such bytes are written as U+FFFD instead of failing.
  return j.dump(2, ' ', false, json::error_handler_t::replace);
}

Settings loadSettings(const fs::path& path) {
  absl::StatusOr<std::string> bytes = readFile(path, maxSettingsFileBytes);
  // A missing file is the normal first run.
  if (absl::IsNotFound(bytes.status())) return Settings{};
  // Read errors other than a missing file are folded into the decode result, so one branch below
  // handles both kinds of failure.
  absl::StatusOr<Settings> decoded =
      bytes.ok() ? decodeSettings(*bytes) : absl::StatusOr<Settings>(bytes.status());
  if (!decoded.ok()) {
    // The defaults will be saved over it at the first change: the user's file (one that does
    // not decode, is too large or cannot be read) is kept aside.
    absl::StatusOr<fs::path> aside = keepAside(path, absl::Now(), absl::LocalTimeZone());
    if (aside.ok()) {
      logf("settings.json could not be read ({}); kept as {}, using the defaults",
           decoded.status().message(), aside->filename().string());
    } else {
      logf("settings.json could not be read ({}) nor kept aside ({}); using the defaults",
           decoded.status().message(), aside.status().message());
    }
    return Settings{};
  }
  Settings s = *std::move(decoded);
  normalizeSettings(s);
  return s;
}

namespace {

// Creates `dir` and its missing parents private (0700): they hold the user's settings. Existing
// directories are fine, an existing non-directory is an error.
absl::Status makeDirectories(const fs::path& dir) {
  // Walks up from dir to the nearest existing ancestor, collecting what is missing. If only /a
  // exists, /a/b/c gives {/a/b/c, /a/b}, and the reverse loop then creates /a/b first, as mkdir
  // needs the parent.
  std::vector<fs::path> missing;
  for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        return absl::ErrnoToStatus(ENOTDIR, absl::StrCat("mkdir ", p.string()));
      }
      break;
    }
    missing.push_back(p);
    // The root is its own parent, so without this the walk would not end if stat failed there.
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) == 0) continue;
    // Saved at once because the stat below may overwrite errno. EEXIST on a directory counts as
    // success: something else may have created it since the walk.
    int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(it->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return absl::ErrnoToStatus(err, absl::StrCat("mkdir ", it->string()));
  }
  return absl::OkStatus();
}

}  // namespace

absl::Status saveSettings(const fs::path& path, const Settings& settings) {
  if (path.empty()) return absl::InvalidArgumentError("settings path is empty");
  // A bare file name has an empty parent path, for which makeDirectories does nothing and
  // succeeds.
  if (absl::Status st = makeDirectories(path.parent_path()); !st.ok()) return st;
  return writeFileAtomic(path, encodeSettings(settings));
}

}  // namespace mirkle

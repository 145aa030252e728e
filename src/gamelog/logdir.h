#pragma once

// The file-system side of match tracking: turning on the game's logging through its
// log.config and client.config, finding the installation folder and picking the newest log
// file of a source. Stateless; every function that looks in the user's folders has an overload
// taking them, so tests run over made-up home folders.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/time/civil_time.h"

namespace mirkle::gamelog {

// One (section, key, value) that every log.config must hold.
struct RequiredLogSetting {
  std::string_view section;
  std::string_view key;
  std::string_view value;
};

// The six settings, in the order missing sections and keys are added.
extern const RequiredLogSetting requiredLogSettings[6];

// Compiles the regular expressions used here; a failure means a broken build and is meant to
// stop the program at start.
absl::Status checkLogdirPatterns();

// The user's home directory ($HOME, else the password database); empty when unknown.
std::filesystem::path userHomeDir();

// Where the user's launchers keep their files. Every field is empty when the home is unknown.
struct UserPlaces {
  std::filesystem::path home;
  std::filesystem::path winePrefix;  // $WINEPREFIX; empty when unset
  std::filesystem::path dataHome;    // $XDG_DATA_HOME, else <home>/.local/share
  std::filesystem::path configHome;  // $XDG_CONFIG_HOME, else <home>/.config
};

// The places of a user with no $WINEPREFIX and the default XDG folders under `home`.
UserPlaces homePlaces(const std::filesystem::path& home);

// The places of the running user: userHomeDir and the environment (absolute values only).
UserPlaces currentUserPlaces();

// The result of editing a log.config text in memory.
struct LogConfigEdit {
  bool changed = false;
  std::string text;  // the full new content; meaningful only when `changed`
};

// Brings `content` in line with requiredLogSettings. Lines before the first section header
// are kept at the top; only the first section of a name is edited.
LogConfigEdit editLogConfig(std::string_view content);

// The log.config files the game installed in `installDir` reads (per platform). On Linux those
// of the Wine prefix holding it, none when it lies in no known prefix; on macOS the two fixed
// ones under the home folder, whatever the folder. Empty when the home is unknown.
std::vector<std::filesystem::path> logConfigPaths(const std::filesystem::path& installDir,
                                                  const UserPlaces& places);

// Whether the game itself is in `installDir`: its program or its data folder (per platform). The
// game's config files are written only for such a folder, never for one that merely has logs.
bool gameInstalledIn(const std::filesystem::path& installDir);

// Edits one log.config; true only when the file was written. A file that already holds the
// required values is left untouched; one that cannot be read is never replaced. The new content
// replaces the file atomically, keeping its mode, so a full disk leaves the old bytes.
absl::StatusOr<bool> ensureLogConfigAt(const std::filesystem::path& path);

// ensureLogConfigAt for every path; true when at least one was written. Errors of single
// paths are dropped: the next change of installation folder tries again.
bool ensureLogConfig(const std::vector<std::filesystem::path>& paths);
// The same for logConfigPaths(installDir, places), when the game is installed there.
bool ensureLogConfig(const std::filesystem::path& installDir, const UserPlaces& places);

// The client.config content that keeps every other section and key of `content` and has
// FileSizeLimit.Int=-1 in its [Log] section. Line endings become "\n".
std::string mergeClientConfig(std::string_view content);

// Maintains <dir>/client.config, atomically and keeping its mode; does nothing for a `dir` the
// game is not installed in. Write errors are ignored.
void ensureClientConfig(const std::filesystem::path& dir);

// Installation folders to try, best first (per platform). On Linux the ones found in the Wine
// prefixes of the user's launchers, the most recently played first; on macOS the two fixed ones.
std::vector<std::filesystem::path> discoverHearthstoneDirs(const UserPlaces& places);
std::vector<std::filesystem::path> discoverHearthstoneDirs();

// The logs folder of a candidate folder, or an empty path when `dir` is not usable.
std::filesystem::path resolveLogsDir(const std::filesystem::path& dir);

// The newest "<baseName>.log" in `logsDir`: sub-folders take precedence over a file directly
// inside; of equal modification times the first by name wins. Empty when none exists.
std::filesystem::path newestLogFile(const std::filesystem::path& logsDir,
                                    std::string_view baseName);

// A folder picked by the user is usable when it resolves to a logs folder: an installation
// folder with Logs in it, or a Logs folder holding a Power.log directly or in a launch folder.
bool validLogScanDir(const std::filesystem::path& dir);

// When the game was launched, from the name of the launch folder holding `logFile`
// ("Hearthstone_2026_03_29_20_15_00", local time); none for any other folder.
std::optional<absl::CivilSecond> launchTimeOf(const std::filesystem::path& logFile);

// The installation folder of a usable folder: the parent of a Logs folder, else the folder.
std::filesystem::path installationDirOf(const std::filesystem::path& dir);

}  // namespace mirkle::gamelog

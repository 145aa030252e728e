#pragma once

// The user's preferences in settings.json, and the compendium filter in its persisted
// (CompendiumFilters) and in-memory (filterState) forms.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "absl/status/status.h"
#include "absl/status/statusor.h"

namespace mirkle {

// The last compendium filter as stored in the file. Every member is optional and left out of
// the file when absent. (The empty initialisers let callers name only the members they set.)
struct CompendiumFilters {
  std::optional<std::string> View{};      // "minions", "spells", "heroes"
  std::optional<std::string> Mode{};      // "solo", "duos"
  std::optional<int> Tier{};              // tavern tier 1 to 7; absent means every tier
  std::optional<std::string> Race{};      // tribe key; "" means minions without a tribe
  std::optional<std::string> Mechanic{};  // keyword key; absent means every keyword

  bool operator==(const CompendiumFilters&) const = default;
};

// Members are in file order; the initialisers are the defaults.
struct Settings {
  std::string Theme = "system";    // "system", "light", "dark"
  std::string StartPage = "home";  // "home" or "settings"
  std::string Language;            // empty (follow the system), "en", "zh-Hans", "ja"
  bool Notifications = true;       //
  std::string CloseAction =
      "background";                    // closing the window: "background" (keep running), "quit"
  std::optional<bool> LogScanConsent;  // absent: never asked
  std::string LogScanDir;              // empty: discover the game folder automatically
  std::string ChooserFolder;           // where mirkle's own file chooser was last left; empty: home
  int StatsRangeDays = 0;              // 7, 30, 90; 0 means not chosen
  std::optional<CompendiumFilters> Filters;
  int InterfaceSize = 0;        // percent of the desktop's scale, 80 to 200; 0: never chosen (100)
  bool SystemTitleBar = false;  // the window manager's title bar instead of mirkle's buttons

  bool operator==(const Settings&) const = default;
};

// The in-memory tribe filter for minions without a tribe. The leading NUL byte keeps it apart
// from every tribe key the card database can deliver; it never reaches a file.
inline const std::string neutralRaceValue{"\0neutral", 8};

// The compendium filter as the page uses it: every member present, tier 0 for every tier,
// race empty for every tribe or neutralRaceValue for minions without one.
struct FilterState {
  std::string view = "minions";
  std::string mode = "solo";
  int tier = 0;
  std::string race;
  std::string mechanic;

  // The form stored in settings.json; filtersFromSettings(persisted()) gives back *this for
  // every valid state.
  CompendiumFilters persisted() const;

  bool operator==(const FilterState&) const = default;
};

// The in-memory filter for a stored one; values outside the known sets fall back to the
// defaults (tribe and keyword keys are checked against the pool later, by the compendium).
FilterState filtersFromSettings(const std::optional<CompendiumFilters>& filters);

// settings.json files larger than this are not read.
inline constexpr std::size_t maxSettingsFileBytes = std::size_t{1} << 20;

// Decodes settings.json bytes: defaults first, then the keys of the input in document order
// (matched without regard to letter case, a repeated key takes its last value, unknown keys
// ignored, null clears optional members and leaves the others unchanged). Invalid JSON or a
// value of the wrong type is an error. No normalisation: see normalizeSettings.
absl::StatusOr<Settings> decodeSettings(std::string_view json);

// Replaces values outside the allowed sets of Theme, StartPage, Language, CloseAction,
// StatsRangeDays and InterfaceSize with their defaults; the other members are taken as read.
void normalizeSettings(Settings& settings);

// The file form: two-space indentation, keys in member order, empty or absent members left out
// as the file format says, no trailing newline.
std::string encodeSettings(const Settings& settings);

// Reads, decodes and normalises the file. Never fails: a missing, unreadable, oversized or
// corrupt file yields the defaults.
Settings loadSettings(const std::filesystem::path& path);

// Creates the parent directories (0755) and replaces the file atomically (0644). On failure
// the old file is left as it was.
absl::Status saveSettings(const std::filesystem::path& path, const Settings& settings);

}  // namespace mirkle

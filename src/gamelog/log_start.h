#pragma once

// When a log without a launch folder began: its last line was written at the file's
// modification time at the latest, and each fall of the time of day by more than an hour
// between lines is a midnight, counted back from there.

#include <filesystem>
#include <optional>

#include "absl/time/civil_time.h"
#include "absl/time/time.h"

namespace mirkle::gamelog {

// The local date and time of the first stamped line of `log`, as the game's launch would
// give it; nullopt for a file that cannot be read or has no stamped line.
std::optional<absl::CivilSecond> logStartFromModification(const std::filesystem::path& log,
                                                          absl::TimeZone zone);

// The launch folder's time when `log` lies in one, else the start counted back from the
// modification time.
std::optional<absl::CivilSecond> logStart(const std::filesystem::path& log, absl::TimeZone zone);

}  // namespace mirkle::gamelog

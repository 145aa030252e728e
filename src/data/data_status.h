#pragma once

// What the data service reports to the UI, in a header of its own so that views can hold a
// status without the service's dependencies.

#include <cstdint>
#include <string>

namespace mirkle {

// The states of DataStatus::State.
inline constexpr char kStateEmpty[] = "empty";              // no package of the locale
inline constexpr char kStateInvalid[] = "invalid";          // present but corrupted or incomplete
inline constexpr char kStateReady[] = "ready";              // reads completely
inline constexpr char kStateDownloading[] = "downloading";  // wins over the other three

// A snapshot of the service for the UI.
struct DataStatus {
  std::string State = kStateEmpty;
  bool UpdateAvailable = false;
  std::string DataDate;      // HTTP date of the card list (local, or the server's after a check)
  std::string DownloadedAt;  // RFC 3339, from the meta file
  int64_t PoolCount = 0;
  int64_t SpellCount = 0;
  int64_t HeroCount = 0;
  int64_t ReceivedBytes = 0;  // while downloading
  int64_t TotalBytes = 0;     // while downloading; 0 or less means unknown
  std::string LastError;      // the last failed download's text in the interface language
  bool operator==(const DataStatus&) const = default;
};

}  // namespace mirkle

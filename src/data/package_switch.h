#pragma once

// Replacing the package of one locale as one: a download that is cut short (killed, a full
// disk) leaves the old package or the new one, never a mix of their files. The file names stay
// those of package_files.h, so packages written before read as they are.
//
// Each new file is written to "<name>.next" beside the current one. The switch then writes the
// note "package.<locale>.switch" naming them, renames each over its name (the meta file last)
// and removes the note. Until the note exists the package is the old one; from then on it is
// the new one: readers take a file's ".next" while the note is there, and a switch cut short is
// finished at the next start (settlePackageSwitches).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "absl/status/status.h"

namespace mirkle {

class PackageSwitch {
 public:
  PackageSwitch(std::filesystem::path dir, std::string locale);
  // A switch not committed removes every file it wrote.
  ~PackageSwitch();
  PackageSwitch(const PackageSwitch&) = delete;
  PackageSwitch& operator=(const PackageSwitch&) = delete;

  // Writes the file of `stem` (writeJSONAtomic) beside the current one. An error leaves the
  // package as it was. Refused while an earlier switch of the locale could not be finished.
  absl::Status add(std::string_view stem, const nlohmann::ordered_json& value);
  // Puts the files added, in their order, in place of the package's. An error before the note
  // is written leaves the old package (and removes the new files); after it, the new package
  // reads whole and the next start finishes the renames.
  absl::Status commit();

 private:
  const std::filesystem::path dir_;
  const std::string locale_;
  std::vector<std::string> names_;
  bool committed_ = false;
};

// At start, before the package is read: finishes the switches cut short and removes the new
// files of downloads that never reached their switch.
void settlePackageSwitches(const std::filesystem::path& dir);

// The file a reader takes for `name` of `locale` while a switch is under way ("<name>.next");
// none when no switch is. When that file is missing, its rename is done: `name` is the new one.
std::optional<std::filesystem::path> switchingFile(const std::filesystem::path& dir,
                                                   std::string_view locale, std::string_view name);

// Held by a reader across the files it reads as one package, and by a switch while it renames:
// within the process no read of a package straddles a switch.
class PackageReadLock {
 public:
  PackageReadLock();
  ~PackageReadLock();
  PackageReadLock(const PackageReadLock&) = delete;
  PackageReadLock& operator=(const PackageReadLock&) = delete;
};

}  // namespace mirkle

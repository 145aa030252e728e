#include "data/package_switch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "absl/synchronization/mutex.h"
#include "data/package_files.h"
#include "platform/atomic_file.h"
#include "platform/errno_status.h"
#include "platform/file_op_hook.h"
#include "platform/log.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNextSuffix = ".next";
constexpr std::string_view kNotePrefix = "package.";
constexpr std::string_view kNoteSuffix = ".switch";

absl::Mutex& switchMutex() {
  static absl::Mutex mu(absl::kConstInit);
  return mu;
}

fs::path noteOf(const fs::path& dir, std::string_view locale) {
  return dir / fmt::format("{}{}{}", kNotePrefix, locale, kNoteSuffix);
}

fs::path nextOf(const fs::path& dir, std::string_view name) {
  return dir / fmt::format("{}{}", name, kNextSuffix);
}

bool present(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// The renames a note names, each done unless it is; then the note goes.
absl::Status finishSwitch(const fs::path& dir, std::string_view locale) {
  absl::StatusOr<std::string> note = readFile(noteOf(dir, locale), 1 << 16);
  if (!note.ok()) return note.status();
  for (absl::string_view name : absl::StrSplit(*note, '\n', absl::SkipEmpty())) {
    // Only names of this folder's own package files, whatever the note says.
    if (name.find('/') != absl::string_view::npos || name == "." || name == "..") continue;
    const fs::path next = nextOf(dir, std::string_view(name.data(), name.size()));
    if (!present(next)) continue;
    if (absl::Status st = beforeFileOp("rename"); !st.ok()) return st;
    if (::rename(next.c_str(), (dir / std::string(name)).c_str()) != 0) {
      return errnoError(errno, fmt::format("rename {}", next.string()));
    }
  }
  if (absl::Status st = syncFolder(dir); !st.ok()) return st;
  if (absl::Status st = beforeFileOp("remove"); !st.ok()) return st;
  if (::unlink(noteOf(dir, locale).c_str()) != 0 && errno != ENOENT) {
    return errnoError(errno, fmt::format("remove {}", noteOf(dir, locale).string()));
  }
  return syncFolder(dir);
}

void removeQuietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

}  // namespace

PackageSwitch::PackageSwitch(fs::path dir, std::string locale)
    : dir_(std::move(dir)), locale_(std::move(locale)) {}

PackageSwitch::~PackageSwitch() {
  if (committed_) return;
  for (const std::string& name : names_) removeQuietly(nextOf(dir_, name));
}

absl::Status PackageSwitch::add(std::string_view stem, const nlohmann::ordered_json& value) {
  if (names_.empty() && present(noteOf(dir_, locale_))) {
    absl::MutexLock lock(&switchMutex());
    if (absl::Status st = finishSwitch(dir_, locale_); !st.ok()) {
      return absl::Status(st.code(),
                          fmt::format("an earlier package switch is unfinished: {}", st.message()));
    }
  }
  const std::string name = packageFileName(stem, locale_);
  names_.push_back(name);  // a write cut short leaves nothing; one that failed is removed
  return writeJSONAtomic(nextOf(dir_, name), value);
}

absl::Status PackageSwitch::commit() {
  absl::MutexLock lock(&switchMutex());
  if (absl::Status st =
          writeFileAtomic(noteOf(dir_, locale_), absl::StrJoin(names_, "\n") + "\n", 0644);
      !st.ok()) {
    return st;
  }
  committed_ = true;
  return finishSwitch(dir_, locale_);
}

void settlePackageSwitches(const fs::path& dir) {
  std::map<std::string, bool> noteLeft;  // locale → its switch could not be finished
  std::vector<fs::path> nextFiles;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(kNotePrefix) && name.ends_with(kNoteSuffix) &&
        name.size() > kNotePrefix.size() + kNoteSuffix.size()) {
      noteLeft[name.substr(kNotePrefix.size(),
                           name.size() - kNotePrefix.size() - kNoteSuffix.size())] = true;
    } else if (name.ends_with(std::string(".json") + std::string(kNextSuffix))) {
      nextFiles.push_back(it->path());
    }
  }
  absl::MutexLock lock(&switchMutex());
  for (auto& [locale, left] : noteLeft) {
    absl::Status st = finishSwitch(dir, locale);
    if (!st.ok()) logf("card package switch of {}: {}", locale, st);
    left = !st.ok();
  }
  for (const fs::path& next : nextFiles) {
    // "<stem>.<locale>.json.next": kept only for a switch still under way.
    const std::string name = next.filename().string();
    const std::string base = name.substr(0, name.size() - kNextSuffix.size() - 5);
    const size_t dot = base.rfind('.');
    const std::string locale = dot == std::string::npos ? "" : base.substr(dot + 1);
    if (!noteLeft[locale]) removeQuietly(next);
  }
}

std::optional<fs::path> switchingFile(const fs::path& dir, std::string_view locale,
                                      std::string_view name) {
  if (!present(noteOf(dir, locale))) return std::nullopt;
  return nextOf(dir, name);
}

PackageReadLock::PackageReadLock() { switchMutex().ReaderLock(); }
PackageReadLock::~PackageReadLock() { switchMutex().ReaderUnlock(); }

}  // namespace mirkle

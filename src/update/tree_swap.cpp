#include "update/tree_swap.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "absl/strings/str_cat.h"
#include "platform/atomic_file.h"
#include "platform/errno_status.h"
#include "platform/log.h"
#include "update/release_manifest.h"
#include "update/release_tree.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

fs::path beside(const fs::path& root, std::string_view suffix) {
  return fs::path(root).concat(suffix);
}
fs::path oldTree(const fs::path& root) { return beside(root, ".update-old"); }
fs::path journalOf(const fs::path& root) { return beside(root, ".update-journal"); }
fs::path stagingOf(const fs::path& root) { return beside(root, ".update-new"); }

constexpr char kSwapping[] = "swapping";    // the trees may be exchanged or not
constexpr char kInstalled[] = "installed";  // the new tree is in place, never started
constexpr char kStarting[] = "starting";    // its first start has begun and not said it is up

struct Journal {
  std::string version;
  std::string state;
  int64_t pid = 0;  // the process of the first start, while it is "starting"
};

absl::Status writeJournal(const fs::path& root, const std::string& version, const char* state) {
  const nlohmann::json j = {{"version", version}, {"state", state}, {"pid", ::getpid()}};
  return writeFileAtomic(journalOf(root), j.dump() + "\n");
}

std::optional<Journal> readJournal(const fs::path& root) {
  absl::StatusOr<std::string> text = readFile(journalOf(root), 4096);
  if (!text.ok()) return std::nullopt;
  const nlohmann::json j = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object() || !j.contains("version") || !j["version"].is_string() ||
      !j.contains("state") || !j["state"].is_string()) {
    return std::nullopt;
  }
  const auto pid = j.find("pid");
  return Journal{j["version"].get<std::string>(), j["state"].get<std::string>(),
                 pid != j.end() && pid->is_number_integer() ? pid->get<int64_t>() : 0};
}

absl::Status syncPath(const fs::path& p, bool folder) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
  if (fd < 0) return errnoError(errno, absl::StrCat("open ", p.string()));
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (rc != 0 && err != EINVAL) return errnoError(err, absl::StrCat("fsync ", p.string()));
  return absl::OkStatus();
}

// The journal goes last, once what it spoke of is settled on the disk.
void removeJournal(const fs::path& root) {
  ::unlink(journalOf(root).c_str());
  syncPath(root.parent_path(), true).IgnoreError();
}

// Every file and folder of the new tree on the disk before any name points at it.
absl::Status syncTree(const fs::path& tree) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(tree, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (absl::Status st = syncPath(it->path(), it->is_directory(typeEc)); !st.ok()) return st;
  }
  if (ec) return errnoError(ec.value(), absl::StrCat("list ", tree.string()));
  return syncPath(tree, true);
}

// Swaps the two names in one step: no moment has either missing.
bool exchange(const fs::path& a, const fs::path& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

absl::Status renamed(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return errnoError(errno, absl::StrCat("rename ", from.string(), " to ", to.string()));
  }
  return absl::OkStatus();
}

bool isVersion(const fs::path& tree, std::string_view version) {
  absl::StatusOr<ReleaseMarker> m = readReleaseMarker(tree);
  return m.ok() && isSameVersion(m->version, version);
}

// The old tree back at the root in place of the new one, which goes; the journal last.
void rollBack(const fs::path& root) {
  std::error_code ec;
  if (fs::exists(oldTree(root), ec)) {
    if (!fs::exists(root, ec)) {
      ::rename(oldTree(root).c_str(), root.c_str());
    } else if (exchange(root, oldTree(root))) {
      fs::remove_all(oldTree(root), ec);
    }
  }
  fs::remove_all(stagingOf(root), ec);
  removeJournal(root);
}

}  // namespace

absl::Status swapInTree(const fs::path& root, const fs::path& tree, const std::string& version,
                        const SwapStepHook& beforeStep) {
  auto step = [&](int n) { return beforeStep ? beforeStep(n) : absl::OkStatus(); };
  const fs::path parent = root.parent_path();
  if (absl::Status st = step(0); !st.ok()) return st;
  if (absl::Status st = syncTree(tree); !st.ok()) return st;
  if (absl::Status st = step(1); !st.ok()) return st;
  if (absl::Status st = writeJournal(root, version, kSwapping); !st.ok()) return st;
  // From here a failure puts the old tree back.
  auto undo = [&](absl::Status st) {
    logf("update: {}; the installed copy is put back", st);
    if (!fs::exists(oldTree(root))) {
      // Exchanged but not yet moved aside: the old tree is where the new one was.
      std::error_code ec;
      if (isVersion(root, version) && fs::exists(tree, ec)) exchange(root, tree);
      removeJournal(root);
      return st;
    }
    rollBack(root);
    return st;
  };
  if (absl::Status st = step(2); !st.ok()) return undo(st);
  if (exchange(root, tree)) {
    if (absl::Status st = step(3); !st.ok()) return undo(st);
    // The old tree, now where the new one was, waits beside the root for the first start.
    if (absl::Status st = renamed(tree, oldTree(root)); !st.ok()) return undo(st);
  } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
    // A file system without exchange: two renames, and a start finds the root missing only
    // between them (settleTreeSwap puts the old tree back then).
    if (absl::Status st = renamed(root, oldTree(root)); !st.ok()) return undo(st);
    if (absl::Status st = step(3); !st.ok()) return undo(st);
    if (absl::Status st = renamed(tree, root); !st.ok()) return undo(st);
  } else {
    return undo(errnoError(errno, absl::StrCat("exchange ", root.string())));
  }
  if (absl::Status st = syncPath(parent, true); !st.ok()) return undo(st);
  if (absl::Status st = step(4); !st.ok()) return undo(st);
  if (absl::Status st = writeJournal(root, version, kInstalled); !st.ok()) return undo(st);
  std::error_code ec;
  fs::remove_all(stagingOf(root), ec);
  return absl::OkStatus();
}

SettledSwap settleTreeSwap(const fs::path& root, std::string_view runningVersion) {
  struct stat st {};
  if (::stat(journalOf(root).c_str(), &st) != 0) return SettledSwap::Nothing;
  std::optional<Journal> j = readJournal(root);
  std::error_code ec;
  if (!j || !fs::exists(root, ec)) {
    // A journal cut short, or a kill between the two renames: the old tree goes back.
    rollBack(root);
    return SettledSwap::RolledBack;
  }
  if (j->state == kSwapping) {
    if (!isVersion(root, j->version)) {
      // Killed before the exchange: nothing changed but the leftovers.
      rollBack(root);
      return SettledSwap::Nothing;
    }
    // Killed after it: finish by moving the old tree aside.
    for (const auto& e : fs::directory_iterator(stagingOf(root), ec)) {
      if (!fs::exists(oldTree(root), ec)) ::rename(e.path().c_str(), oldTree(root).c_str());
    }
    fs::remove_all(stagingOf(root), ec);
    j->state = kInstalled;
  }
  // Only the new tree's own program decides about it.
  if (!isVersion(root, runningVersion)) return SettledSwap::Nothing;
  if (j->state == kInstalled) {
    // Its first start: it says when it is up (confirmTreeSwap).
    writeJournal(root, j->version, kStarting).IgnoreError();
    return SettledSwap::Nothing;
  }
  // The first start may still be coming up (a second launch a moment later): it decides.
  if (j->pid > 0 && j->pid != ::getpid() && ::kill(static_cast<pid_t>(j->pid), 0) == 0) {
    return SettledSwap::Nothing;
  }
  // A start after one that never said it was up: the old tree comes back.
  logf("update: version {} did not start; the previous version is put back", j->version);
  rollBack(root);
  return SettledSwap::RolledBack;
}

void confirmTreeSwap(const fs::path& root, std::string_view runningVersion) {
  std::optional<Journal> j = readJournal(root);
  if (!j || j->state != kStarting || !isVersion(root, runningVersion)) return;
  std::error_code ec;
  fs::remove_all(oldTree(root), ec);
  fs::remove_all(stagingOf(root), ec);
  removeJournal(root);
}

}  // namespace mirkle

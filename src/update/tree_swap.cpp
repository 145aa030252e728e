#include "update/tree_swap.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "absl/strings/str_cat.h"
#include "platform/atomic_file.h"
#include "platform/errno_status.h"
#include "platform/file_op_hook.h"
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
fs::path trashOf(const fs::path& root) { return beside(root, ".update-trash"); }

// The states of a swap, each written before its step is taken.
constexpr char kSwapping[] = "swapping";         // the new tree is about to take the root
constexpr char kInstalled[] = "installed";       // the new tree is at the root, never started
constexpr char kStarting[] = "starting";         // its first start has begun, not said it is up
constexpr char kRollingBack[] = "rolling-back";  // the old tree is going back to the root
constexpr char kConfirming[] = "confirming";     // the new tree stays; the old one is going

struct Journal {
  std::string version;  // the new tree's
  std::string state;
  std::string staged;    // where the new tree lay before the swap
  bool inPlace = false;  // moved file by file: the file system cannot exchange two names
  int64_t pid = 0;       // the process of the first start, while it is "starting"
};

absl::Status writeJournal(const fs::path& root, const Journal& j) {
  const nlohmann::json doc = {{"version", j.version},
                              {"state", j.state},
                              {"staged", j.staged},
                              {"inPlace", j.inPlace},
                              {"pid", ::getpid()}};
  return writeFileAtomic(journalOf(root), doc.dump() + "\n");
}

std::optional<Journal> readJournal(const fs::path& root) {
  absl::StatusOr<std::string> text = readFile(journalOf(root), 4096);
  if (!text.ok()) return std::nullopt;
  const nlohmann::json j = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object() || !j.contains("version") || !j["version"].is_string() ||
      !j.contains("state") || !j["state"].is_string()) {
    return std::nullopt;
  }
  Journal out;
  out.version = j["version"].get<std::string>();
  out.state = j["state"].get<std::string>();
  if (const auto it = j.find("staged"); it != j.end() && it->is_string()) out.staged = *it;
  if (const auto it = j.find("inPlace"); it != j.end() && it->is_boolean()) out.inPlace = *it;
  if (const auto it = j.find("pid"); it != j.end() && it->is_number_integer()) out.pid = *it;
  if (out.staged.empty()) {
    // Journals of earlier versions do not say where the tree was staged: its one folder.
    std::error_code ec;
    for (fs::directory_iterator it(stagingOf(root), ec), end; !ec && it != end; it.increment(ec)) {
      out.staged = it->path().string();
    }
  }
  return out;
}

bool present(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

absl::Status syncPath(const fs::path& p, bool folder) {
  if (absl::Status st = beforeFileOp("sync"); !st.ok()) return st;
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
  if (fd < 0) return errnoError(errno, absl::StrCat("open ", p.string()));
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (rc != 0 && err != EINVAL) return errnoError(err, absl::StrCat("fsync ", p.string()));
  return absl::OkStatus();
}

// Journal writes cut short leave their temporaries beside the root.
void removeJournalTemporaries(const fs::path& root) {
  const std::string prefix = journalOf(root).filename().string();
  std::error_code ec;
  for (fs::directory_iterator it(root.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(prefix) && isWriteTemporary(name)) ::unlink(it->path().c_str());
  }
}

absl::Status removeJournal(const fs::path& root) {
  if (absl::Status st = beforeFileOp("remove"); !st.ok()) return st;
  if (::unlink(journalOf(root).c_str()) != 0 && errno != ENOENT) {
    return errnoError(errno, absl::StrCat("remove ", journalOf(root).string()));
  }
  return syncPath(root.parent_path(), true);
}

// Every file and folder of a tree on the disk before any name points at it.
absl::Status syncTree(const fs::path& tree) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(tree, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (it->is_symlink(typeEc)) continue;
    if (absl::Status st = syncPath(it->path(), it->is_directory(typeEc)); !st.ok()) return st;
  }
  if (ec) return errnoError(ec.value(), absl::StrCat("list ", tree.string()));
  return syncPath(tree, true);
}

absl::Status renamed(const fs::path& from, const fs::path& to) {
  if (absl::Status st = beforeFileOp("rename"); !st.ok()) return st;
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return errnoError(errno, absl::StrCat("rename ", from.string(), " to ", to.string()));
  }
  return absl::OkStatus();
}

absl::Status removeTree(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) {
    return errno == ENOENT ? absl::OkStatus() : errnoError(errno, "stat " + p.string());
  }
  if (S_ISDIR(st.st_mode)) {
    if ((st.st_mode & 0700) != 0700 && ::chmod(p.c_str(), (st.st_mode & 07777) | 0700) != 0) {
      return errnoError(errno, "chmod " + p.string());
    }
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
      entries.push_back(it->path());
    }
    if (ec) return errnoError(ec.value(), "list " + p.string());
    for (const fs::path& e : entries) {
      if (absl::Status r = removeTree(e); !r.ok()) return r;
    }
  }
  if (absl::Status r = beforeFileOp("remove"); !r.ok()) return r;
  if (::remove(p.c_str()) != 0 && errno != ENOENT) return errnoError(errno, "remove " + p.string());
  return absl::OkStatus();
}

// A tree that goes is renamed to the trash first: a removal cut short leaves only a name that
// no step ever puts back.
absl::Status discardTree(const fs::path& root, const fs::path& tree) {
  if (!present(tree)) return removeTree(trashOf(root));
  if (absl::Status st = removeTree(trashOf(root)); !st.ok()) return st;
  if (absl::Status st = renamed(tree, trashOf(root)); !st.ok()) return st;
  return removeTree(trashOf(root));
}

std::optional<std::string> versionAt(const fs::path& tree) {
  absl::StatusOr<ReleaseMarker> m = readReleaseMarker(tree);
  if (!m.ok()) return std::nullopt;
  return m->version;
}

bool isVersion(const fs::path& tree, std::string_view version) {
  std::optional<std::string> v = versionAt(tree);
  return v && isSameVersion(*v, version);
}

// --- Moving a tree in, file by file ---------------------------------------------------------
//
// Where the file system cannot exchange two names (overlayfs, NFS, FUSE, vfat), the root keeps
// its name throughout and each of its files is replaced by one rename: at every moment
// root/bin/mirkle is a whole program, the old or the new, which starts and takes the move up
// where it stopped. The program goes last, its marker just before it.

absl::Status madeFolder(const fs::path& p) {
  if (present(p)) return absl::OkStatus();
  if (absl::Status st = madeFolder(p.parent_path()); !st.ok()) return st;
  if (absl::Status st = beforeFileOp("mkdir"); !st.ok()) return st;
  if (::mkdir(p.c_str(), 0755) != 0 && errno != EEXIST) {
    return errnoError(errno, "mkdir " + p.string());
  }
  return absl::OkStatus();
}

// The replaced file kept at `to`: a second name where the file system has them, else a copy.
absl::Status keptFile(const fs::path& from, const fs::path& to) {
  if (absl::Status st = beforeFileOp("link"); !st.ok()) return st;
  if (::link(from.c_str(), to.c_str()) == 0) return absl::OkStatus();
  std::error_code ec;
  const fs::path partial = fs::path(to).concat(".part");
  fs::copy_file(from, partial, fs::copy_options::overwrite_existing, ec);
  if (ec) return errnoError(ec.value(), "copy " + from.string());
  if (absl::Status st = syncPath(partial, false); !st.ok()) return st;
  return renamed(partial, to);
}

// The files left in `tree`, relative, the marker and then the program last.
std::vector<fs::path> filesToMove(const fs::path& tree) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(tree, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (!it->is_directory(typeEc) || it->is_symlink(typeEc)) {
      files.push_back(fs::relative(it->path(), tree, typeEc));
    }
  }
  auto rank = [](const fs::path& p) {
    return p == fs::path("bin/mirkle") ? 2 : p == fs::path(kReleaseMarker) ? 1 : 0;
  };
  // In the order of their names otherwise, so that each run of a move takes the same steps.
  std::sort(files.begin(), files.end(), [&](const fs::path& a, const fs::path& b) {
    return std::make_pair(rank(a), a) < std::make_pair(rank(b), b);
  });
  return files;
}

// Moves every file of `from` into `into` by rename, the file it replaces kept under `keep`;
// then the files of `into` that the moved tree's marker does not list go to `keep` too, and
// their emptied folders go. Each step checks what is done, so a move cut short is finished by
// calling it again.
absl::Status moveInPlace(const fs::path& into, const fs::path& from, const fs::path& keep) {
  for (const fs::path& rel : filesToMove(from)) {
    const fs::path target = into / rel;
    const fs::path kept = keep / rel;
    if (absl::Status st = madeFolder(target.parent_path()); !st.ok()) return st;
    if (present(target) && !present(kept)) {
      if (absl::Status st = madeFolder(kept.parent_path()); !st.ok()) return st;
      if (absl::Status st = keptFile(target, kept); !st.ok()) return st;
    }
    if (absl::Status st = renamed(from / rel, target); !st.ok()) return st;
  }
  absl::StatusOr<ReleaseMarker> marker = readReleaseMarker(into);
  if (!marker.ok()) return marker.status();
  std::vector<fs::path> extra;
  std::vector<fs::path> extraFolders;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(into, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    const fs::path rel = fs::relative(it->path(), into, typeEc);
    const bool folder = it->is_directory(typeEc) && !it->is_symlink(typeEc);
    if (rel == fs::path(kReleaseMarker) ||
        marker->entries.contains(rel.string() + (folder ? "/" : ""))) {
      continue;
    }
    (folder ? extraFolders : extra).push_back(rel);
  }
  for (const fs::path& rel : extra) {
    const fs::path kept = keep / rel;
    if (absl::Status st = madeFolder(kept.parent_path()); !st.ok()) return st;
    if (absl::Status st = present(kept) ? removeTree(into / rel) : renamed(into / rel, kept);
        !st.ok()) {
      return st;
    }
  }
  // Deepest first: a folder is empty once its own folders are gone.
  std::sort(extraFolders.begin(), extraFolders.end(), std::greater<>());
  for (const fs::path& rel : extraFolders) {
    if (absl::Status st = removeTree(into / rel); !st.ok()) return st;
  }
  if (absl::Status st = syncTree(into); !st.ok()) return st;
  return present(keep) ? syncTree(keep) : absl::OkStatus();
}

// --- The steps ----------------------------------------------------------------------------

// Whether renameat2 can swap these two names here; the hook may say it cannot.
absl::StatusOr<bool> exchanged(const fs::path& a, const fs::path& b) {
  if (absl::Status st = beforeFileOp("exchange"); !st.ok()) {
    if (absl::IsUnimplemented(st)) return false;
    return st;
  }
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return false;
  return errnoError(errno, absl::StrCat("exchange ", a.string(), " and ", b.string()));
}

// Puts the old tree back at the root and discards the new one. The old tree is at
// root.update-old, or where the new one was staged when the swap stopped right after its
// exchange.
absl::Status rollBack(const fs::path& root, const Journal& j) {
  const fs::path old = present(oldTree(root)) ? oldTree(root) : fs::path(j.staged);
  if (j.inPlace) {
    // The kept files go back (there may be none yet), and the files the move brought in that
    // the old tree's marker does not list go to the trash.
    if (absl::Status st = moveInPlace(root, oldTree(root), trashOf(root)); !st.ok()) return st;
  } else if (!present(root)) {
    if (!old.empty() && present(old)) {
      if (absl::Status st = renamed(old, root); !st.ok()) return st;
    }
  } else if (isVersion(root, j.version) && !old.empty() && present(old)) {
    absl::StatusOr<bool> done = exchanged(root, old);
    if (!done.ok()) return done.status();
    if (!*done) return absl::UnavailableError("the trees can no longer be exchanged");
  }
  // Whatever is left beside the root now is the new tree or its pieces.
  for (const fs::path& leftover : {oldTree(root), stagingOf(root)}) {
    if (absl::Status st = discardTree(root, leftover); !st.ok()) return st;
  }
  if (absl::Status st = removeTree(trashOf(root)); !st.ok()) return st;
  return removeJournal(root);
}

// The old tree goes and the journal with it.
absl::Status finishConfirm(const fs::path& root) {
  for (const fs::path& leftover : {oldTree(root), stagingOf(root)}) {
    if (absl::Status st = discardTree(root, leftover); !st.ok()) return st;
  }
  return removeJournal(root);
}

// Finishes a swap cut short once its journal was written: forward when the new tree has taken
// the root (or is taking it file by file), else back to how things were.
absl::Status finishSwap(const fs::path& root, Journal& j) {
  if (j.inPlace) {
    if (present(j.staged)) {
      if (absl::Status st = moveInPlace(root, j.staged, oldTree(root)); !st.ok()) return st;
    }
  } else if (!isVersion(root, j.version)) {
    // Not exchanged: nothing changed but the leftovers.
    return rollBack(root, j);
  } else if (present(j.staged)) {
    // Exchanged: the old tree is where the new one was staged; it waits beside the root.
    if (absl::Status st = renamed(j.staged, oldTree(root)); !st.ok()) return st;
  }
  if (absl::Status st = syncPath(root.parent_path(), true); !st.ok()) return st;
  if (absl::Status st = discardTree(root, stagingOf(root)); !st.ok()) return st;
  j.state = kInstalled;
  return writeJournal(root, j);
}

// Whether the process that wrote "starting" still runs this very root's program.
bool firstStartRuns(const fs::path& root, int64_t pid) {
  if (pid <= 0 || pid == ::getpid()) return false;
  std::error_code ec;
  const fs::path exe = fs::read_symlink(absl::StrCat("/proc/", pid, "/exe"), ec);
  return !ec && fs::equivalent(exe, root / "bin" / "mirkle", ec) && !ec;
}

SettledSwap startRootIfOther(const fs::path& root, std::string_view runningVersion) {
  return isVersion(root, runningVersion) ? SettledSwap::Nothing : SettledSwap::StartRoot;
}

}  // namespace

absl::Status removeOwnTree(const fs::path& tree) { return removeTree(tree); }

absl::Status swapInTree(const fs::path& root, const fs::path& tree, const std::string& version) {
  if (present(journalOf(root))) {
    return absl::FailedPreconditionError("an earlier update is not settled yet");
  }
  // A stale old tree (its removal failed once) is never the one a failed update puts back.
  if (absl::Status st = discardTree(root, oldTree(root)); !st.ok()) {
    return absl::Status(st.code(),
                        absl::StrCat("the tree of an earlier update stays: ", st.message()));
  }
  if (absl::Status st = syncTree(tree); !st.ok()) return st;
  Journal j{.version = version, .state = kSwapping, .staged = tree.string()};
  if (absl::Status st = writeJournal(root, j); !st.ok()) return st;
  // From here a failure puts the old tree back.
  auto undo = [&](absl::Status st) {
    logf("update: {}; the installed copy is put back", st);
    j.state = kRollingBack;
    if (absl::Status w = writeJournal(root, j); !w.ok()) logf("update: {}", w);
    if (absl::Status r = rollBack(root, j); !r.ok()) logf("update: putting back: {}", r);
    return st;
  };
  absl::StatusOr<bool> done = exchanged(root, tree);
  if (!done.ok()) return undo(done.status());
  if (!*done) {
    j.inPlace = true;
    if (absl::Status st = writeJournal(root, j); !st.ok()) return undo(st);
  }
  if (absl::Status st = finishSwap(root, j); !st.ok()) return undo(st);
  return absl::OkStatus();
}

SettledSwap settleTreeSwap(const fs::path& root, std::string_view runningVersion) {
  if (!present(journalOf(root))) {
    // A removal cut short after the journal went, or an update cut short before it wrote one.
    const bool staged = present(stagingOf(root));
    if (staged || present(trashOf(root))) {
      if (absl::Status st = discardTree(root, stagingOf(root)); !st.ok()) logf("update: {}", st);
    }
    if (staged) removeJournalTemporaries(root);
    return SettledSwap::Nothing;
  }
  removeJournalTemporaries(root);
  std::optional<Journal> j = readJournal(root);
  if (!j) {
    // Not a journal this program wrote: whatever is whole at the root stays.
    logf("update: {} is not readable; the tree at {} is kept", journalOf(root).string(),
         root.string());
    if (!present(root) && present(oldTree(root))) renamed(oldTree(root), root).IgnoreError();
    if (absl::Status st = finishConfirm(root); !st.ok()) logf("update: {}", st);
    return startRootIfOther(root, runningVersion);
  }
  absl::Status st;
  if (j->state == kSwapping) {
    st = finishSwap(root, *j);
    if (!present(journalOf(root))) return startRootIfOther(root, runningVersion);
  }
  if (st.ok() && (j->state == kInstalled || j->state == kStarting) &&
      isVersion(root, runningVersion)) {
    if (j->state == kInstalled) {
      // Its first start: it says when it is up (confirmTreeSwap).
      j->state = kStarting;
      st = writeJournal(root, *j);
      if (!st.ok()) logf("update: {}", st);
      return SettledSwap::Nothing;
    }
    if (firstStartRuns(root, j->pid)) return SettledSwap::Nothing;
    // A start after one that never said it was up: the old tree comes back.
    logf("update: version {} did not start; the previous version is put back", j->version);
    j->state = kRollingBack;
    st = writeJournal(root, *j);
  } else if (st.ok() && j->state != kRollingBack && j->state != kConfirming) {
    // The root holds the old program that started the swap (moved file by file): it goes on
    // to the new one.
    return startRootIfOther(root, runningVersion);
  }
  if (st.ok() && j->state == kRollingBack) st = rollBack(root, *j);
  if (st.ok() && j->state == kConfirming) st = finishConfirm(root);
  if (!st.ok()) logf("update: {}; tried again at the next start", st);
  return startRootIfOther(root, runningVersion);
}

void confirmTreeSwap(const fs::path& root, std::string_view runningVersion) {
  std::optional<Journal> j = readJournal(root);
  if (!j || j->state != kStarting || !isSameVersion(j->version, runningVersion) ||
      !isVersion(root, runningVersion)) {
    return;
  }
  j->state = kConfirming;
  absl::Status st = writeJournal(root, *j);
  if (st.ok()) st = finishConfirm(root);
  if (!st.ok())
    logf("update: removing the previous version: {}; tried again at the next start", st);
}

}  // namespace mirkle

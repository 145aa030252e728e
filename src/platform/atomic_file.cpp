#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "absl/strings/str_cat.h"
#include "platform/errno_status.h"
#include "platform/file_op_hook.h"

namespace mirkle {
namespace {

absl::Status errnoStatus(absl::string_view what, const std::filesystem::path& path) {
  int err = errno;
  return errnoError(err, absl::StrCat(what, " ", path.string()));
}

constexpr std::string_view kTempMark = ".tmp-";
constexpr size_t kTempRandom = 6;  // the XXXXXX of mkostemp

}  // namespace

absl::Status syncFolder(const std::filesystem::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errnoStatus("open", dir);
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  // Some file systems cannot sync a folder at all; the data itself is synced.
  if (rc != 0 && err != EINVAL && err != ENOTSUP) return errnoError(err, "fsync " + dir.string());
  return absl::OkStatus();
}

absl::Status writeFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                             mode_t mode) {
  if (absl::Status st = beforeFileOp("write"); !st.ok()) return st;
  std::string tmpName = path.string();
  tmpName += kTempMark;
  tmpName.append(kTempRandom, 'X');
  int fd = ::mkostemp(tmpName.data(), O_CLOEXEC);
  const std::filesystem::path tmp = tmpName;
  if (fd < 0) return errnoStatus("create a temporary for", path);
  // Every failure removes the partial file (a full disk must not keep it full).
  auto fail = [&tmp](absl::Status st, int openFd) {
    if (openFd >= 0) ::close(openFd);
    ::unlink(tmp.c_str());
    return st;
  };
  // mkostemp creates 0600; another mode is set exactly, whatever the umask.
  if (mode != 0600 && ::fchmod(fd, mode) != 0) return fail(errnoStatus("chmod", tmp), fd);
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errnoStatus("write", tmp), fd);
    }
    written += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(errnoStatus("fsync", tmp), fd);
  if (::close(fd) != 0) return fail(errnoStatus("close", tmp), -1);
  if (absl::Status st = beforeFileOp("rename"); !st.ok()) return fail(st, -1);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(errnoStatus("rename", path), -1);
  return syncFolder(path.parent_path());
}

bool isWriteTemporary(std::string_view fileName) {
  const size_t mark = fileName.rfind(kTempMark);
  return mark != std::string_view::npos && mark > 0 &&
         fileName.size() == mark + kTempMark.size() + kTempRandom;
}

void removeWriteTemporaries(const std::filesystem::path& dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    if (isWriteTemporary(it->path().filename().string()) && it->is_regular_file(fileEc) &&
        !it->is_symlink(fileEc)) {
      std::filesystem::remove(it->path(), fileEc);
    }
  }
}

absl::StatusOr<std::string> readFile(const std::filesystem::path& path, size_t maxBytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errnoStatus("open", path);
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      absl::Status st = errnoStatus("read", path);
      ::close(fd);
      return st;
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > maxBytes) {
      ::close(fd);
      return absl::OutOfRangeError(
          absl::StrCat(path.string(), " is larger than ", maxBytes, " bytes"));
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

absl::StatusOr<std::filesystem::path> keepAside(const std::filesystem::path& path, absl::Time now,
                                                absl::TimeZone zone) {
  // Only a file is moved: a folder of that name was put there by someone else.
  struct stat self {};
  if (::lstat(path.c_str(), &self) != 0) return errnoStatus("stat", path);
  if (!S_ISREG(self.st_mode)) {
    return absl::FailedPreconditionError(absl::StrCat(path.string(), " is not a file"));
  }
  const std::string stamp = absl::FormatTime("%Y%m%d-%H%M%S", now, zone);
  for (int n = 1; n < 100; ++n) {
    std::filesystem::path aside =
        path.parent_path() / absl::StrCat(path.stem().string(), ".unreadable-", stamp,
                                          n > 1 ? absl::StrCat("-", n) : "",
                                          path.extension().string());
    // A hard link fails rather than replace a file of that name; the old name then goes.
    if (::link(path.c_str(), aside.c_str()) == 0) {
      if (::unlink(path.c_str()) != 0) return errnoStatus("unlink", path);
      return aside;
    }
    if (errno == EEXIST) continue;
    // File systems without hard links: rename, once the name is known to be free.
    if (errno == EPERM || errno == EXDEV || errno == ENOTSUP) {
      struct stat st {};
      if (::lstat(aside.c_str(), &st) == 0) continue;
      if (::rename(path.c_str(), aside.c_str()) != 0) return errnoStatus("rename", path);
      return aside;
    }
    return errnoStatus("link", path);
  }
  return absl::AlreadyExistsError(absl::StrCat("no free name to keep ", path.string(), " aside"));
}

}  // namespace mirkle

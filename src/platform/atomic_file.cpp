#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "absl/strings/str_cat.h"
#include "platform/errno_status.h"

namespace mirkle {
namespace {

absl::Status errnoStatus(absl::string_view what, const std::filesystem::path& path) {
  int err = errno;
  return errnoError(err, absl::StrCat(what, " ", path.string()));
}

}  // namespace

absl::Status writeFileAtomic(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errnoStatus("open", tmp);
  // Every failure removes the partial file (a full disk must not keep it full).
  auto fail = [&tmp](absl::Status st, int openFd) {
    if (openFd >= 0) ::close(openFd);
    ::unlink(tmp.c_str());
    return st;
  };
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
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(errnoStatus("rename", path), -1);
  return absl::OkStatus();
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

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

}  // namespace mirkle

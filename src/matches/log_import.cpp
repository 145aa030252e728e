#include "matches/log_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "absl/strings/str_cat.h"
#include "platform/errno_status.h"

namespace mirkle {
namespace {

// Closes the descriptor on every path out.
struct fdCloser {
  int fd;
  ~fdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

void emitLine(std::string_view line, const std::function<void(std::string_view)>& onLine) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!line.empty()) onLine(line);
}

}  // namespace

absl::Status forEachLogLine(const std::filesystem::path& path,
                            const std::function<void(std::string_view)>& onLine, size_t chunkBytes,
                            size_t maxLineBytes) {
  if (chunkBytes == 0) chunkBytes = 1;
  const fdCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return errnoError(errno, absl::StrCat("open ", path.string()));

  // `pending` holds the unfinished line carried over from the previous chunk; `overlong` says
  // the line being read has passed the limit and is dropped up to its end.
  std::string pending;
  bool overlong = false;
  auto take = [&](std::string_view piece, bool ends) {
    if (!overlong && pending.size() + piece.size() > maxLineBytes) {
      overlong = true;
      pending.clear();
      pending.shrink_to_fit();
    }
    if (!overlong) {
      if (ends && pending.empty()) {
        emitLine(piece, onLine);
        return;
      }
      pending.append(piece);
      if (!ends) return;
      emitLine(pending, onLine);
      pending.clear();
    }
    if (ends) overlong = false;
  };

  std::string chunk(chunkBytes, '\0');
  for (;;) {
    const ssize_t n = ::read(file.fd, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errnoError(errno, absl::StrCat("read ", path.string()));
    }
    if (n == 0) break;
    std::string_view rest(chunk.data(), static_cast<size_t>(n));
    for (size_t nl = rest.find('\n'); nl != std::string_view::npos; nl = rest.find('\n')) {
      take(rest.substr(0, nl), true);
      rest.remove_prefix(nl + 1);
    }
    take(rest, false);
  }
  if (!overlong) emitLine(pending, onLine);
  return absl::OkStatus();
}

absl::StatusOr<std::vector<bgMatch>> scanGameLogs(const gameLogFiles& files, absl::TimeZone zone) {
  struct stat st {};
  if (::stat(files.power.c_str(), &st) != 0) {
    return errnoError(errno, absl::StrCat("stat ", files.power.string()));
  }
  const absl::Time modified = absl::TimeFromTimespec(st.st_mtim);
  gameLogParser parser = newGameLogParser([modified] { return modified; }, zone);

  absl::Status read =
      forEachLogLine(files.power, [&parser](std::string_view line) { parser.FeedPower(line); });
  if (!read.ok()) return read;
  if (files.screen) {
    read = forEachLogLine(*files.screen,
                          [&parser](std::string_view line) { parser.FeedScreen(line); });
    if (!read.ok()) return read;
  }
  return parser.Take();
}

}  // namespace mirkle

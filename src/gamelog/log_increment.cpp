#include "gamelog/log_increment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "platform/errno_status.h"

namespace mirkle::gamelog {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Splits complete lines out of the bytes it is given and keeps the unfinished tail.
class LineSplitter {
 public:
  LineSplitter(const std::function<void(std::string_view)>& consume, size_t maxLine)
      : consume_(consume), maxLine_(maxLine) {}

  // Returns the number of bytes up to and including the last "\n" among `bytes`.
  size_t feed(std::string_view bytes) {
    size_t done = 0;
    while (true) {
      size_t nl = bytes.find('\n');
      if (nl == std::string_view::npos) break;
      std::string_view piece = bytes.substr(0, nl);
      if (skipping_) {
        skipping_ = false;
      } else if (!tail_.empty()) {
        if (tail_.size() + piece.size() <= maxLine_) {
          tail_.append(piece);
          emit(tail_);
        }
      } else {
        emit(piece);
      }
      tail_.clear();
      bytes.remove_prefix(nl + 1);
      done += nl + 1;
    }
    if (!skipping_) {
      if (tail_.size() + bytes.size() > maxLine_) {
        skipping_ = true;
        tail_.clear();
        tail_.shrink_to_fit();
      } else {
        tail_.append(bytes);
      }
    }
    return done;
  }

  // The file ends here: an unfinished last line is a line after all.
  void finish() {
    if (!skipping_ && !tail_.empty()) emit(tail_);
    tail_.clear();
  }

 private:
  void emit(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.size() <= maxLine_) consume_(line);
  }

  const std::function<void(std::string_view)>& consume_;
  size_t maxLine_;
  std::string tail_;
  bool skipping_ = false;
};

// FNV-1a: enough to tell two first lines apart.
uint64_t hashBytes(std::string_view bytes) {
  uint64_t h = 1469598103934665603ULL;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

// The first `n` bytes of the file, hashed; nullopt when they cannot all be read.
std::optional<uint64_t> headHash(int fd, int64_t n) {
  char buf[kLogHeadBytes];
  int64_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, buf + got, static_cast<size_t>(n - got), got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    got += r;
  }
  return hashBytes(std::string_view(buf, static_cast<size_t>(n)));
}

}  // namespace

std::optional<LogPosition> fileIdentity(const std::filesystem::path& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return LogPosition{.device = static_cast<uint64_t>(st.st_dev),
                     .inode = static_cast<uint64_t>(st.st_ino),
                     .offset = 0};
}

absl::Status readLogIncrement(const std::filesystem::path& path, LogPosition& at,
                              const std::function<void(std::string_view)>& consume,
                              const std::atomic<bool>* stop, LogReadOptions options) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return errnoError(errno, absl::StrCat("open ", path.string()));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errnoError(errno, absl::StrCat("stat ", path.string()));
  if (S_ISDIR(st.st_mode)) return errnoError(EISDIR, absl::StrCat("read ", path.string()));
  const int64_t size = st.st_size;
  const auto device = static_cast<uint64_t>(st.st_dev);
  const auto inode = static_cast<uint64_t>(st.st_ino);
  bool sameFile = at.inode != 0 && at.device == device && at.inode == inode;
  if (sameFile && at.headLength > 0) {
    sameFile = size >= at.headLength && headHash(fd.get(), at.headLength) == at.headHash;
  }
  if (at.inode != 0 && !sameFile) at = {};  // a new file under the old name: all its lines are new
  at.device = device;
  at.inode = inode;
  if (at.headLength < kLogHeadBytes && size > at.headLength) {
    const int64_t n = std::min(size, kLogHeadBytes);
    if (std::optional<uint64_t> h = headHash(fd.get(), n)) {
      at.headHash = *h;
      at.headLength = n;
    }
  }
  int64_t& offset = at.offset;
  if (offset > size) {
    offset = 0;
    return absl::OkStatus();
  }

  std::vector<char> buf(options.chunk == 0 ? 1 : options.chunk);
  LineSplitter lines(consume, options.maxLine);
  int64_t pos = offset;
  while (pos < size) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return absl::OkStatus();
    size_t want = static_cast<size_t>(std::min<int64_t>(size - pos, int64_t(buf.size())));
    ssize_t got = ::pread(fd.get(), buf.data(), want, pos);
    if (got < 0 && errno == EINTR) continue;
    // What was consumed before an error stays consumed.
    if (got < 0) return errnoError(errno, absl::StrCat("read ", path.string()));
    if (got == 0) break;  // the file shrank under us
    size_t done = lines.feed(std::string_view(buf.data(), size_t(got)));
    pos += got;
    // Every "\n" up to here was consumed, so the stored offset may move past it.
    if (done > 0) offset = pos - int64_t(size_t(got) - done);
  }
  if (options.finished && pos == size) {
    lines.finish();
    offset = size;
  }
  return absl::OkStatus();
}

}  // namespace mirkle::gamelog

#pragma once

// Tells when one file is written to, through inotify, on a thread of its own. Where inotify
// cannot be had (no instance left, a file system that does not report changes), available() is
// false and the caller reads on a timer instead.

#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace mirkle {

class FileWatch {
 public:
  // `onChange` runs on the watch's thread after writes to the watched file (several writes
  // read at once give one call) and when the file is moved or removed.
  explicit FileWatch(std::function<void()> onChange);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  bool available() const { return inotify_ >= 0; }
  // Watches `path` in place of what was watched before; an empty path watches nothing. False
  // when the file cannot be watched (then nothing is).
  bool watch(const std::filesystem::path& path);

 private:
  void run(std::stop_token stop);

  std::function<void()> onChange_;
  int inotify_ = -1;
  int wake_ = -1;  // an eventfd that ends the thread's wait
  std::mutex mu_;
  int watch_ = -1;
  std::filesystem::path watched_;
  std::jthread thread_;
};

}  // namespace mirkle

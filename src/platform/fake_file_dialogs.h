#pragma once

// FileDialogs for tests: records every request and gives back scripted answers in order.

#include <deque>
#include <optional>
#include <vector>

#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "platform/file_dialogs.h"

namespace mirkle::platform {

class FakeFileDialogs final : public FileDialogs {
 public:
  using Answer = absl::StatusOr<std::optional<std::filesystem::path>>;

  // Queues the next answer of any dialog; with none queued a dialog fails with
  // FailedPrecondition, so a test that forgot to script one sees it.
  void pushAnswer(Answer a) {
    absl::MutexLock lock(&mu_);
    answers_.push_back(std::move(a));
  }
  void pushPath(std::filesystem::path p) { pushAnswer(std::optional(std::move(p))); }
  void pushCancel() { pushAnswer(std::optional<std::filesystem::path>()); }
  void pushError(absl::Status st) { pushAnswer(std::move(st)); }

  Answer saveFile(const SaveFileRequest& r) override {
    absl::MutexLock lock(&mu_);
    saves_.push_back(r);
    return nextLocked();
  }
  Answer openFile(const OpenFileRequest& r) override {
    absl::MutexLock lock(&mu_);
    opens_.push_back(r);
    return nextLocked();
  }
  Answer pickFolder(const PickFolderRequest& r) override {
    absl::MutexLock lock(&mu_);
    folders_.push_back(r);
    return nextLocked();
  }

  std::vector<SaveFileRequest> saves() const {
    absl::MutexLock lock(&mu_);
    return saves_;
  }
  std::vector<OpenFileRequest> opens() const {
    absl::MutexLock lock(&mu_);
    return opens_;
  }
  std::vector<PickFolderRequest> folders() const {
    absl::MutexLock lock(&mu_);
    return folders_;
  }

 private:
  Answer nextLocked() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_) {
    if (answers_.empty()) return absl::FailedPreconditionError("no scripted dialog answer");
    Answer a = std::move(answers_.front());
    answers_.pop_front();
    return a;
  }

  mutable absl::Mutex mu_;
  std::deque<Answer> answers_ ABSL_GUARDED_BY(mu_);
  std::vector<SaveFileRequest> saves_ ABSL_GUARDED_BY(mu_);
  std::vector<OpenFileRequest> opens_ ABSL_GUARDED_BY(mu_);
  std::vector<PickFolderRequest> folders_ ABSL_GUARDED_BY(mu_);
};

}  // namespace mirkle::platform

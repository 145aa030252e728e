#include "platform/file_dialogs.h"

#include <mutex>

#include "absl/status/status.h"
#include "absl/strings/cord.h"
#include "platform/log.h"
#include "platform/run_program.h"

namespace mirkle::platform {
namespace {

using Answer = absl::StatusOr<std::optional<std::filesystem::path>>;

class UnavailableFileDialogs final : public FileDialogs {
 public:
  Answer saveFile(const SaveFileRequest&) override { return error(); }
  Answer openFile(const OpenFileRequest&) override { return error(); }
  Answer pickFolder(const PickFolderRequest&) override { return error(); }

 private:
  static absl::Status error() { return noFileChooserError(); }
};

// Marks the error, so that no other failure is taken for it whatever its text.
constexpr char kNoChooserPayload[] = "mirkle.platform/no-file-chooser";

// Picks the backend at the first dialog: probing the bus can take a moment, and the first
// dialog already runs on a worker thread.
class SystemFileDialogs final : public FileDialogs {
 public:
  SystemFileDialogs(std::string busAddress, std::string searchPath)
      : busAddress_(std::move(busAddress)), searchPath_(std::move(searchPath)) {}

  Answer saveFile(const SaveFileRequest& r) override { return backend().saveFile(r); }
  Answer openFile(const OpenFileRequest& r) override { return backend().openFile(r); }
  Answer pickFolder(const PickFolderRequest& r) override { return backend().pickFolder(r); }

 private:
  // Only the choice is made under once_; the dialog itself runs after this returns, so one open
  // dialog does not hold up another.
  FileDialogs& backend() {
    // Threads that arrive during the probe wait for it and then see the finished chosen_. Each
    // branch sets it, so the dereference below never meets null.
    std::call_once(once_, [this] {
      if (portalFileChooserAvailable(busAddress_)) {
        logf("file dialogs: the desktop portal");
        chosen_ = portalFileDialogs(busAddress_);
      } else if (auto program = findDialogProgram(searchPath_)) {
        logf("file dialogs: {}", program->second.string());
        chosen_ = commandFileDialogs(program->first, program->second);
      } else {
        logf("file dialogs: no portal, zenity or kdialog found");
        chosen_ = unavailableFileDialogs();
      }
    });
    return *chosen_;
  }

  std::string busAddress_;
  std::string searchPath_;
  std::once_flag once_;
  std::unique_ptr<FileDialogs> chosen_;  // set once under once_, read-only afterwards
};

}  // namespace

absl::Status noFileChooserError() {
  absl::Status st = absl::UnavailableError(
      "no file chooser is available (install xdg-desktop-portal, zenity or kdialog)");
  st.SetPayload(kNoChooserPayload, absl::Cord("1"));
  return st;
}

bool isNoFileChooser(const absl::Status& st) {
  return st.GetPayload(kNoChooserPayload).has_value();
}

std::unique_ptr<FileDialogs> unavailableFileDialogs() {
  return std::make_unique<UnavailableFileDialogs>();
}

std::unique_ptr<FileDialogs> systemFileDialogs(std::string busAddress, std::string searchPath) {
  return std::make_unique<SystemFileDialogs>(std::move(busAddress), std::move(searchPath));
}

// The search path is taken now, not at the first dialog, so a later change to it has no effect.
std::unique_ptr<FileDialogs> systemFileDialogs() {
  return systemFileDialogs("", processSearchPath());
}

}  // namespace mirkle::platform

#pragma once

// The desktop's file chooser: save a file, open one file, pick a folder. The app takes a
// FileDialogs& so tests can script the answers (platform/fake_file_dialogs.h).
//
// Every call blocks until the user answers, so call it from a worker thread, never from the UI
// thread. Implementations are safe to call from any thread, and from several at once.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/statusor.h"

namespace mirkle::platform {

// Titles, names and filters reach every backend. The accept label reaches only the portal:
// zenity and kdialog keep their own button text. `parentWindow` is the window the dialog
// belongs to, named as the portal wants it ("x11:1c00007" with the X window id in hex, or
// "wayland:<exported handle>"), "" for none; kdialog takes X11 ids too, zenity none.

// One entry of the chooser's file-type list: a name shown to the user ("JSON") and the
// extensions it matches, without the dot ("json").
struct FileFilter {
  std::string name{};
  std::vector<std::string> extensions{};

  bool operator==(const FileFilter&) const = default;
};

struct SaveFileRequest {
  std::string title{};
  std::string acceptLabel{};              // the confirm button; the chooser's own when empty
  std::string suggestedName{};            // file name proposed in the name field
  std::filesystem::path currentFolder{};  // where the chooser opens; its default when empty
  std::vector<FileFilter> filters{};

  std::string parentWindow{};

  bool operator==(const SaveFileRequest&) const = default;
};

// One existing file; never a folder, never several.
struct OpenFileRequest {
  std::string title{};
  std::string acceptLabel{};
  std::filesystem::path currentFolder{};
  std::vector<FileFilter> filters{};

  std::string parentWindow{};

  bool operator==(const OpenFileRequest&) const = default;
};

// One existing folder.
struct PickFolderRequest {
  std::string title{};
  std::string message{};  // a longer hint; the portal, zenity and kdialog have no place to show it
  std::string acceptLabel{};
  std::filesystem::path currentFolder{};

  std::string parentWindow{};

  bool operator==(const PickFolderRequest&) const = default;
};

// Each call returns the chosen path, nothing when the user cancelled or chose nothing, or an
// error when no dialog could be shown or the chooser failed.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;

  virtual absl::StatusOr<std::optional<std::filesystem::path>> saveFile(
      const SaveFileRequest& req) = 0;
  virtual absl::StatusOr<std::optional<std::filesystem::path>> openFile(
      const OpenFileRequest& req) = 0;
  virtual absl::StatusOr<std::optional<std::filesystem::path>> pickFolder(
      const PickFolderRequest& req) = 0;
};

// The XDG desktop portal's FileChooser on the bus at `busAddress` (the session bus when empty).
// Each dialog uses a connection of its own, so waiting for the user holds up nobody else.
std::unique_ptr<FileDialogs> portalFileDialogs(std::string busAddress = "");

// Whether the portal on that bus has a FileChooser: a property read with a short time limit.
bool portalFileChooserAvailable(const std::string& busAddress = "");

// Which helper program the command backend runs.
enum class DialogProgram { kZenity, kKdialog };

// `program` at `executable` (an absolute path), started without a shell.
std::unique_ptr<FileDialogs> commandFileDialogs(DialogProgram program,
                                                std::filesystem::path executable);

// The first of zenity and kdialog found in the directories of `searchPath` (a PATH value) as an
// executable file, or nothing.
std::optional<std::pair<DialogProgram, std::filesystem::path>> findDialogProgram(
    const std::string& searchPath);

// The error of every dialog where the desktop has no chooser at all (no portal, zenity or
// kdialog): the caller shows a chooser of its own instead. Other errors are failures of a chooser
// that is there.
absl::Status noFileChooserError();
bool isNoFileChooser(const absl::Status& st);

// Dialogs that always fail with noFileChooserError.
std::unique_ptr<FileDialogs> unavailableFileDialogs();

// The desktop's chooser: the portal when its FileChooser answers, else zenity or kdialog on
// $PATH, else unavailableFileDialogs. The choice is made once, at the first dialog (so on the
// caller's worker thread, never while the app starts).
std::unique_ptr<FileDialogs> systemFileDialogs();
// The same with the bus and PATH given, for tests.
std::unique_ptr<FileDialogs> systemFileDialogs(std::string busAddress, std::string searchPath);

}  // namespace mirkle::platform

#pragma once

// mirkle's own file chooser, shown where the desktop has none that answers: what it was asked
// for, where it stands and what it shows. Owned by `App`, changed by app/file_chooser_ops.h and
// drawn above every page.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_chooser_model.h"
#include "platform/file_dialogs.h"

namespace mirkle {

struct FileChooserRequest {
  platform::ChooserMode mode = platform::ChooserMode::OpenFile;
  std::string title{};
  std::string message{};        // a longer hint under the title; none when empty
  std::string acceptLabel{};    // the accept button; the mode's own word when empty
  std::string suggestedName{};  // saving: the name the field starts with
  std::vector<platform::FileFilter> filters{};
};

struct FileChooserState {
  bool open = false;
  FileChooserRequest request;
  // Called on the UI thread with the answer; a cancelled chooser never calls it.
  std::function<void(const std::filesystem::path&)> onChosen;

  std::filesystem::path home;    // where "~" leads
  std::filesystem::path folder;  // shown
  std::vector<platform::ChooserEntry> entries;
  std::vector<platform::ChooserPlace> places;
  bool showHidden = false;
  int selected = -1;  // into `entries`; -1: none
  // The path field: the shown folder, until the user types into it.
  std::string pathText;
  std::string fileName;  // saving: the name field
  // Why the last step failed (a folder that cannot be listed, a name that is not there).
  std::string problem;
  // Saving over this existing file waits for the user to accept once more.
  std::filesystem::path replacing;
  // Counts the looks at the disk; an answer to an older one is dropped.
  uint64_t serial = 0;
  bool looking = false;
  // Moves the list back to its top once a new folder is shown, and to the selected entry once
  // the keyboard moved the selection.
  bool scrollToTop = false;
  bool revealSelected = false;
};

}  // namespace mirkle

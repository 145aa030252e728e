#pragma once

// mirkle's own file chooser: opened where the desktop has no chooser that answers, stepped
// through by the pages, answering its caller on the UI thread. Every look at the disk (listing a
// folder, checking a typed path, finding the places) runs as a background task whose answer is
// posted back; an answer to an older look is dropped. Without a host that runs tasks the look is
// made at once.

#include <filesystem>
#include <functional>

#include "absl/status/status.h"
#include "app/app.h"
#include "app/file_chooser_state.h"

namespace mirkle {

using ChosenPath = std::function<void(const std::filesystem::path&)>;

// Opens the chooser for `request` in the folder chosen last (the home folder the first time, or
// when that folder is gone). One that is open is replaced; its caller hears nothing.
void openFileChooser(App& a, FileChooserRequest request, ChosenPath onChosen);

// On the UI thread, after the desktop's chooser answered `failure`: opens mirkle's own chooser
// instead and, unless the desktop simply has none, hands the failure to `report` to be shown
// where the user clicked.
void chooseInWindowAfter(App& a, const absl::Status& failure, FileChooserRequest request,
                         ChosenPath onChosen,
                         const std::function<void(const absl::Status&)>& report);

// Shows `folder`; one that cannot be listed leaves the chooser where it was, saying why.
void chooserShowFolder(App& a, const std::filesystem::path& folder);
// The path field's text: a folder is shown, a file (or, saving, a new name) is the answer.
void chooserAcceptTyped(App& a);
// The accept button: the selected entry, else the shown folder (picking a folder) or the name
// field (saving). Saving over a file asks first: the second press replaces it.
void chooserAccept(App& a);
// A double click on an entry: a folder is shown, a file is the answer.
void chooserActivate(App& a, int index);
void chooserSelect(App& a, int index);
// The arrow keys: the selection moves by `delta` entries, staying inside the list (from none,
// down selects the first entry and up the last).
void chooserMoveSelection(App& a, int delta);
// Backspace or the parent button: the shown folder's parent (nothing at the root).
void chooserShowParent(App& a);
void chooserSetShowHidden(App& a, bool on);
// Closes the chooser without an answer.
void chooserCancel(App& a);

}  // namespace mirkle

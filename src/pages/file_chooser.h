#pragma once

#include "app/app.h"

namespace mirkle {

// mirkle's own file chooser (app/file_chooser_ops.h), a dialog above every page while it is
// open: the places at the left, the shown folder's entries at the right, the path field above
// them, the name field when saving, and the buttons. Escape or a click outside cancels it.
// Registers its parts as "chooserPlace:<folder>", "chooserEntry:<name>", "field:##chooserPath",
// "field:##chooserName", "switch:##chooserHidden" and "chooserParent".
void fileChooserDialog(App& a);

}  // namespace mirkle

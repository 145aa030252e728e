#pragma once

#include "app/app.h"

namespace mirkle {

// The dialog of mirkle's own updates, above every page while `a.update.dialogOpen`: the check's
// outcome and what can be done about it (install, open the download page, restart).
void updateDialog(App& a);

}  // namespace mirkle

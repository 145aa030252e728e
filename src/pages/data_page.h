#pragma once

#include "app/app.h"

namespace mirkle {

// The data page: what is kept on this computer and the controls that fill it.
void dataPage(App& a);

}  // namespace mirkle

#pragma once

#include "app/app.h"

namespace mirkle {

// The settings page: theme, start page, language, notifications, and the about card.
void settingsPage(App& a);

}  // namespace mirkle

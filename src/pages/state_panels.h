#pragma once

// The state panels that stand in for a page of cards until a package can be read, shared by
// the compendium and the comps page, and the banner of an available update.

#include <functional>
#include <string>

#include "absl/status/status.h"
#include "app/app.h"
#include "data/data_status.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace mirkle {

// The body every state panel sits in: a scroll area with one titled panel at most 640 wide.
void statePanel(const char* id, const std::string& title, const std::function<void()>& body);

// For a page of cards: without a usable package, the panel that stands in for the page (the call
// to download, or the download's progress, polled while the page is open). False when the
// package can be read and the page draws its content.
bool packageStatePanel(App& a, const DataStatus& status);

// No package, or a damaged one: the call to download, with the damage and the last error.
void downloadCTA(App& a, const DataStatus& status);
// The download's progress (indeterminate without a known size).
void downloadingPanel(App& a, const DataStatus& status);
// A read error of the package, leading to the data page.
void poolErrorPanel(App& a, const absl::Status& err);
// A strip telling that newer card data is available, leading to the data page.
void updateBanner(App& a);

// The 32-point icon at the head of a state panel, muted.
void stateIcon(ui::Icon icon);

// Text at size 12 wrapped in a colour (hints and notices of the state panels).
void smallText(const std::string& s, ui::Color color);

}  // namespace mirkle

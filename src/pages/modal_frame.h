#pragma once

// The frame of the app's dialogs: a modal centred on the window, `width` wide inside its
// padding, as tall as its content up to the window's height, in the theme's background with rounded
// corners. It stays open while `*open`; closing it (by the dialog, Escape, a click outside) clears
// the flag. One dialog is shown at a time (`app::shownDialog`): one asked for while another shows
// opens once that one has closed.

#include <functional>

#include "app/app.h"

namespace mirkle {

struct ModalLook {
  float width = 420;
  float padding = 20;
  float gap = 14;
  bool escapeCloses = true;  // off while the dialog must not be left (work under way)
};

// Draws the dialog `id` while `*open`; the item registry knows it as "dialog:`id`". `body` lays
// out the content and sets its argument to close the dialog. The window asks for another frame
// while the dialog settles: a new or resized dialog is laid out a frame before it is drawn at
// its size.
void modalFrame(App& a, const char* id, bool* open, const ModalLook& look,
                const std::function<void(bool* close)>& body);

// Inside a dialog's body: the height left below the cursor for the dialog to stay inside the
// window (a dialog is never taller than the window less a margin, and scrolls what is more), so
// that a list can shrink to it and keep the dialog's header in view.
float modalRoomBelow(const ModalLook& look);

}  // namespace mirkle

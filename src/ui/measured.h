#pragma once

// Sizes known only once content is laid out (a modal's height, a list's, the taller of two
// panels side by side): the frame that measures one keeps it for the next to use, and asks for
// that next frame at once, so the layout catches up without waiting for an input.

namespace mirkle::ui {

// Asks for one more frame when `shown` is not yet `measured` (beyond `tolerance`), for a size
// ImGui applies a frame late. Returns whether it asked.
bool catchUp(float shown, float measured, float tolerance = 0);

// The same for a size the page keeps: `kept` becomes `measured`.
bool keepMeasured(float& kept, float measured);

}  // namespace mirkle::ui

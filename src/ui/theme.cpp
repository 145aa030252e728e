/*
 * Supplies the built-in light and dark palettes and holds the one theme that drawing code reads.
 * It starts as the light theme, and `setCurrentTheme` overwrites it in place, so a reference from
 * `currentTheme` shows the new values after a change.
 */
#include "ui/theme.h"

namespace mirkle::ui {
namespace {

Theme g_current = baseTheme(false);

}  // namespace

// The values are matched to the fields of `Theme` by position: 19 colours, four sizes, the font
// name and the dark flag. Two swapped colours would still compile, so keep both lists in the order
// of the struct.
Theme baseTheme(bool dark) {
  if (dark) {
    return Theme{rgb(0x1e1e1e),
                 rgb(0x2a2a2a),
                 rgb(0x333333),
                 rgb(0x3d3d3d),
                 rgb(0x444444),
                 rgb(0xf0f0f0),
                 rgb(0xa0a0a0),
                 rgb(0x0a84ff),
                 rgb(0x409cff),
                 rgb(0x0064d2),
                 rgb(0xffffff),
                 rgb(0xff453a),
                 rgb(0xffd60a),
                 rgb(0x32d74b),
                 rgb(0x0a84ff, alpha8(0.35)),
                 rgb(0x0a84ff, alpha8(0.6)),
                 rgb(0xf0f0f0),
                 rgb(0x1e1e1e),
                 rgb(0xffffff, alpha8(0.25)),
                 8,
                 8,
                 8,
                 13,
                 "Noto Sans",
                 true};
  }
  return Theme{rgb(0xffffff),
               rgb(0xf5f5f5),
               rgb(0xebebeb),
               rgb(0xdedede),
               rgb(0xd4d4d4),
               rgb(0x1d1d1f),
               rgb(0x6e6e73),
               rgb(0x007aff),
               rgb(0x0068d9),
               rgb(0x0055b3),
               rgb(0xffffff),
               rgb(0xff3b30),
               rgb(0xff9500),
               rgb(0x34c759),
               rgb(0x007aff, alpha8(0.22)),
               rgb(0x007aff, alpha8(0.5)),
               rgb(0x1d1d1f),
               rgb(0xffffff),
               rgb(0x000000, alpha8(0.25)),
               8,
               8,
               8,
               13,
               "Noto Sans",
               false};
}

const Theme& currentTheme() { return g_current; }
// Copies the record but only the pointer of `fontFamily`, so that string must outlive its use as
// the current theme.
void setCurrentTheme(const Theme& theme) { g_current = theme; }

}  // namespace mirkle::ui

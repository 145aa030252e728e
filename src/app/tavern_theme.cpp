/*
 * Copies the kit's theme and writes one of two colour sets over the copy, chosen by the base's
 * dark flag.
 */
#include "app/tavern_theme.h"

namespace mirkle {

using ui::alpha8;
using ui::rgb;

ui::Theme tavernTheme(const ui::Theme& base) {
  // Fields that neither branch assigns, the dark flag among them, keep the base's values.
  ui::Theme t = base;
  if (base.dark) {
    t.Background = rgb(0x161210);
    t.Surface = rgb(0x221c16);
    t.SurfaceHover = rgb(0x2c251d);
    t.SurfacePressed = rgb(0x362e24);
    t.Border = rgb(0x3b3226);
    t.Text = rgb(0xf2ece1);
    t.TextMuted = rgb(0xa89d8c);
    t.Accent = rgb(0xd4af37);
    t.AccentHover = rgb(0xe2c25c);
    t.AccentPressed = rgb(0xb8952c);
    t.AccentText = rgb(0x2a1f05);
    // The hex value of Accent again, with its own alpha: a new accent must be repeated here and in
    // Focus.
    t.Selection = rgb(0xd4af37, alpha8(0.35));
    t.Focus = rgb(0xd4af37, alpha8(0.6));
  } else {
    t.Background = rgb(0xfbf7ee);
    t.Surface = rgb(0xf4eee1);
    t.SurfaceHover = rgb(0xece4d3);
    t.SurfacePressed = rgb(0xe0d6c0);
    t.Border = rgb(0xddd2ba);
    t.Text = rgb(0x241d14);
    t.TextMuted = rgb(0x7a7263);
    t.Accent = rgb(0xb8860b);
    t.AccentHover = rgb(0xa3760a);
    t.AccentPressed = rgb(0x8a6408);
    t.AccentText = rgb(0xffffff);
    t.Selection = rgb(0xb8860b, alpha8(0.22));
    t.Focus = rgb(0xb8860b, alpha8(0.5));
  }
  return t;
}

}  // namespace mirkle

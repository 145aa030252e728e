#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"

namespace mirkle::ui {

// Widgets of the kit. They draw with ImDrawList in the colours of currentTheme() and take
// part in ImGui's layout as ordinary items: after each call GetItemRectMin/Max cover the
// whole widget, and IsItemHovered works on it.

// Panel geometry shared by every titled panel.
inline constexpr float kCardPadding = 18;
inline constexpr float kCardGap = 12;
inline constexpr float kCardRadius = 10;
inline constexpr float kCardShadowOffsetY = 2;
inline constexpr float kCardShadowBlur = 10;

// The section accent bar: 4 × 15, radius 2, gold at the top to orange at the bottom.
inline constexpr float kSectionBarWidth = 4;
inline constexpr float kSectionBarHeight = 15;
inline constexpr float kSectionBarRadius = 2;
inline constexpr Color kSectionBarTop = rgb(0xd4af37);
inline constexpr Color kSectionBarBottom = rgb(0xff7a18);

// Shadow colour of panels in the current theme: black at 0.45 when dark, a warm brown at
// 0.12 when light.
Color panelShadow();

// A soft shadow under a rounded rectangle (or a glow, with no offset): layers grow by `blur`
// beyond `spread` while their alphas add up to half the colour's alpha at the edge, fading
// linearly to nothing, which is close to a blurred edge at a fraction of the cost. Draw it
// before the rectangle itself.
void drawShadow(ImDrawList* dl, ImVec2 min, ImVec2 max, float radius, Color color, ImVec2 offset,
                float blur, float spread = 0);

// The small gradient bar in front of section headings. Use SameLine after it for the title.
void sectionBar();

// A box across the available width holding what `body` draws (one item each, `gap` apart)
// inside `padding`: a rounded background (the theme's Surface unless given) with a 1-point Border
// and, unless turned off, the panel shadow. Its height follows the content.
struct PanelLook {
  Insets padding = Insets::all(kCardPadding);
  float gap = kCardGap;
  float radius = kCardRadius;
  Color background = 0;  // 0: Surface
  bool shadow = true;
  float minHeight = 0;  // the box grows to at least this (boxes side by side of equal height)
};
void panelBox(const char* id, const PanelLook& look, const std::function<void()>& body);

// A 1-point Border line across the available width (between rows, under a toolbar).
void divider();
// A 1-point Border line `height` high, between the controls of a toolbar.
void verticalDivider(float height);

// The titled panel: fills the available width, padding 18, gap 12 between the title and
// whatever `body` draws (one item each), radius 10, Surface background with a 1-point Border
// and a soft shadow. Its height follows the content. `id` scopes the IDs inside `body`.
void titledPanel(const char* id, std::string_view title, const std::function<void()>& body);

// Segments sized to their labels, side by side. Returns true on the frame a different
// segment was clicked, after storing its index in `*selected`. An index out of range shows
// no segment selected.
bool segmentedControl(const char* id, const std::vector<std::string>& labels, int* selected);
// The size `segmentedControl` takes for these labels.
ImVec2 segmentedControlSize(const std::vector<std::string>& labels);

inline constexpr float kToggleSwitchWidth = 36;
inline constexpr float kToggleSwitchHeight = 20;

// An on/off switch with a sliding knob; Accent when on. Returns true when clicked, after
// flipping `*value`.
bool toggleSwitch(const char* id, bool* value);

// Buttons sized to their labels; true on the frame they are clicked. As in ImGui, text after
// "##" in a label is part of the ID only.
bool primaryButton(const char* label);  // Accent filled: the one main action of a place
bool plainButton(const char* label);    // Surface with a border
bool linkButton(const char* label);     // bare muted text; Text colour and underlined while hovered
// The width of a primary or plain button of `label`, and of a link.
float buttonWidth(const char* label);
float linkWidth(const char* label);
// The same, faded and inert unless `enabled`.
bool primaryButton(const char* label, bool enabled);
bool plainButton(const char* label, bool enabled);
// A borderless square-ish button showing an icon in TextMuted, SurfaceHover behind it while
// hovered.
bool iconButton(const char* id, Icon icon, ImVec2 size, float iconSize, float radius);

// A bar 6 high across the available width, filled to `fraction` (clamped to 0..1); when
// `fraction` is negative a stripe slides along it instead (progress of unknown size), and
// the window keeps drawing while it is shown.
void progressBar(const char* id, float fraction);

// A turning arc `size` square (work of unknown length, such as a check); the window keeps
// drawing while it is shown.
void spinner(float size);

// The width `select` needs to show its widest label.
float selectWidth(const std::vector<std::string>& labels);

// A drop-down list `width` wide showing labels[*selected] (the first label when out of range).
// Returns true on the frame the user picked another label, after storing its index. The
// trigger registers as "select:<id>", each item of the open list as "option:<id>:<index>".
bool select(const char* id, const std::vector<std::string>& labels, int* selected, float width);

// A select whose trigger and items show a dot in colors[i] before labels[i] (the two lists
// have the same length); otherwise as `select`.
bool colorSelect(const char* id, const std::vector<std::string>& labels,
                 const std::vector<Color>& colors, int* selected, float width);
// The width `colorSelect` needs: the widest label, its dot and the gap after it.
float colorSelectWidth(const std::vector<std::string>& labels);

// A one-line text field `width` wide showing `hint` while empty. True when the text changed.
// Registers as "field:<id>".
bool searchField(const char* id, const char* hint, std::string* text, float width);
// The same field for text that is acted on as a whole (a path): true on the frame Enter was
// pressed in it.
bool enterField(const char* id, const char* hint, std::string* text, float width);

// Draws a picture (`texture`, `size` pixels) so that it covers min..max with rounded corners:
// scaled to fill, cropped at the centre. Nothing for an empty picture or frame.
void imageCover(ImDrawList* dl, uintptr_t texture, ImVec2 size, ImVec2 min, ImVec2 max,
                float radius);

// A small rounded label: text in `color` on a faint wash of the same colour, or on
// `background` with an optional 1-point `border` (0: none).
void badge(std::string_view text, Color color);
void badge(std::string_view text, Color color, Color background, Color border = 0);
// The width a badge of `text` takes.
float badgeWidth(std::string_view text);

// While the last item is hovered, shows `text` in a tooltip centred just below the item (above
// or beside it where the window ends; see placePanel). The item registry knows it as
// "tooltip:`text`".
void tooltipBelow(std::string_view text);

// A tooltip with any content, `width` wide with `padding` inside (text wraps there), beside the
// rectangle min..max as `placePanel` puts it (below, else above, else at a side; always inside
// the window): the theme's background, a 1-point border, rounded corners and a drop shadow (8
// down, blur 24). Draw the content between the calls. Its height is measured as it is drawn:
// content new under `key` is laid out unseen for a frame and shown at its place on the next.
// The item registry knows it as "tooltip:`name`".
struct TooltipPanel {
  float width = 272;
  float padding = 12;
  float radius = 10;
  float gap = 6;
};
void beginTooltipPanel(std::string_view key, ImVec2 min, ImVec2 max, const TooltipPanel& look);
void endTooltipPanel(const TooltipPanel& look);

// Sets ImGui's own style colours (windows, text, frames, headers, scrollbars, popups, tables)
// from a theme, so ImGui's widgets match the kit's. Call once per frame after choosing it.
void applyThemeToStyle(const Theme& theme);

}  // namespace mirkle::ui

// Text buttons in three weights and the icon button.

#include <cmath>

#include "absl/strings/str_cat.h"
#include "ui/draw_util.h"
#include "ui/fonts.h"
#include "ui/item_registry.h"
#include "ui/widgets.h"

namespace mirkle::ui {
namespace {

using detail::styled;

// Shared by textButton and buttonWidth, so that the measured and the drawn width change together.
constexpr float kPadX = 12;
constexpr float kPadY = 5;
constexpr float kRadius = 6;

enum class Kind { Primary, Plain, Link };

struct Interaction {
  bool pressed = false;
  bool hovered = false;
  bool held = false;
};

// The hover and active queries refer to the last submitted item, so they must directly follow the
// button. ImGui requires both sides of `size` to be non-zero.
Interaction invisibleButton(const char* id, ImVec2 size) {
  Interaction out;
  out.pressed = ImGui::InvisibleButton(id, size);
  out.hovered = ImGui::IsItemHovered();
  out.held = ImGui::IsItemActive();
  return out;
}

// Measures the text, submits an invisible button of that size, then paints over its rectangle. The
// item comes before the painting so that the colours reflect this frame's mouse state.
bool textButton(const char* label, Kind kind) {
  const Theme& theme = currentTheme();
  FontScope font(FontRole::Body);
  // ImGui hides everything from "##" on: "Save##dialog" draws "Save", while the whole label still
  // serves as the ID. Two buttons with the same text in one ID scope therefore need different
  // suffixes.
  const char* end = ImGui::FindRenderedTextEnd(label);
  const ImVec2 textSize = ImGui::CalcTextSize(label, end);
  // Links keep the vertical padding so that they line up with buttons in a row.
  const ImVec2 pad = kind == Kind::Link ? ImVec2(0, kPadY) : ImVec2(kPadX, kPadY);
  const ImVec2 size(std::ceil(textSize.x + 2 * pad.x), std::ceil(textSize.y + 2 * pad.y));
  const Interaction in = invisibleButton(label, size);
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  if (itemRegistryEnabled()) noteItem(absl::StrCat("button:", label), min, max);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  Color textColor = theme.Text;
  switch (kind) {
    case Kind::Primary: {
      // `held` is tested first because a button being pressed is usually hovered as well, and the
      // hover colour would otherwise win.
      const Color fill = in.held      ? theme.AccentPressed
                         : in.hovered ? theme.AccentHover
                                      : theme.Accent;
      dl->AddRectFilled(min, max, styled(fill), kRadius);
      textColor = theme.AccentText;
      break;
    }
    case Kind::Plain: {
      const Color fill = in.held      ? theme.SurfacePressed
                         : in.hovered ? theme.SurfaceHover
                                      : theme.Surface;
      dl->AddRectFilled(min, max, styled(fill), kRadius);
      dl->AddRect(min, max, styled(theme.Border), kRadius, 0, 1.0f);
      break;
    }
    case Kind::Link:
      textColor = in.hovered || in.held ? theme.Text : theme.TextMuted;
      break;
  }
  const ImVec2 textPos(min.x + pad.x, min.y + pad.y);
  dl->AddText(textPos, styled(textColor), label, end);
  if (kind == Kind::Link && in.hovered) {
    // The underline is as wide as the text and sits just above the bottom of the text box, not of
    // the padded item.
    const float y = std::floor(textPos.y + textSize.y) - 0.5f;
    dl->AddLine(ImVec2(textPos.x, y), ImVec2(textPos.x + textSize.x, y), styled(textColor));
  }
  if (kind == Kind::Link && in.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return in.pressed;
}

}  // namespace

// Repeats textButton's width for the padded kinds: same font, same cut at "##", same rounding. A
// change to one must be made in the other.
float buttonWidth(const char* label) {
  FontScope font(FontRole::Body);
  return std::ceil(ImGui::CalcTextSize(label, ImGui::FindRenderedTextEnd(label)).x + 2 * kPadX);
}

// Links have no horizontal padding, so this is the rounded text width alone.
float linkWidth(const char* label) {
  FontScope font(FontRole::Body);
  return std::ceil(ImGui::CalcTextSize(label, ImGui::FindRenderedTextEnd(label)).x);
}

namespace {

// The disabled scope must be closed before returning, hence the stored result. Masking it with
// `enabled` means a disabled button reports no press, whatever the item returned.
bool textButtonIf(const char* label, Kind kind, bool enabled) {
  ImGui::BeginDisabled(!enabled);
  const bool pressed = textButton(label, kind);
  ImGui::EndDisabled();
  return pressed && enabled;
}

}  // namespace

bool primaryButton(const char* label) { return textButton(label, Kind::Primary); }
bool plainButton(const char* label) { return textButton(label, Kind::Plain); }
bool linkButton(const char* label) { return textButton(label, Kind::Link); }
bool primaryButton(const char* label, bool enabled) {
  return textButtonIf(label, Kind::Primary, enabled);
}
bool plainButton(const char* label, bool enabled) {
  return textButtonIf(label, Kind::Plain, enabled);
}

bool iconButton(const char* id, Icon icon, ImVec2 size, float iconSize, float radius) {
  const Theme& theme = currentTheme();
  const Interaction in = invisibleButton(id, size);
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // At rest there is no background, just the icon.
  if (in.hovered || in.held) {
    dl->AddRectFilled(min, max, styled(in.held ? theme.SurfacePressed : theme.SurfaceHover),
                      radius);
  }
  // Centres the icon and rounds down to whole pixels: a 15-point icon in a 28-point button is
  // offset by 6, not 6.5, when the button starts on a whole pixel.
  const ImVec2 iconPos(std::floor(min.x + (size.x - iconSize) / 2),
                       std::floor(min.y + (size.y - iconSize) / 2));
  drawIcon(dl, icon, iconPos, iconSize, styled(theme.TextMuted));
  return in.pressed;
}

}  // namespace mirkle::ui

/*
 * Copies a theme into the style of the current ImGui context, so that stock ImGui widgets match
 * the kit. Each value is assigned outright rather than scaled from the old one, so applying
 * another theme simply replaces these entries. Style fields not assigned here keep what they had.
 * The context must exist before the call, since the style belongs to it.
 */
#include "ui/draw_util.h"
#include "ui/widgets.h"

namespace mirkle::ui {
namespace {

using detail::withAlpha;

constexpr float kFrameRounding = 6;
constexpr float kPopupRounding = 8;

// Converts without the style alpha, unlike `detail::styled`: ImGui applies that alpha when it
// draws, so including it here would fade widgets twice.
ImVec4 vec(Color c) { return ImGui::ColorConvertU32ToFloat4(c); }

}  // namespace

void applyThemeToStyle(const Theme& theme) {
  ImGuiStyle& style = ImGui::GetStyle();
  ImVec4* c = style.Colors;
  const Color clear = withAlpha(theme.Background, 0);
  // Dimming darkens in both variants: the darker of the text and background colours.
  const Color shade = theme.dark ? theme.Background : theme.Text;

  c[ImGuiCol_Text] = vec(theme.Text);
  c[ImGuiCol_TextDisabled] = vec(theme.TextMuted);
  c[ImGuiCol_WindowBg] = vec(theme.Background);
  // Transparent, so a child region shows the window or popup it sits in.
  c[ImGuiCol_ChildBg] = vec(clear);
  c[ImGuiCol_PopupBg] = vec(theme.Surface);
  c[ImGuiCol_Border] = vec(theme.Border);
  c[ImGuiCol_BorderShadow] = vec(clear);
  c[ImGuiCol_FrameBg] = vec(theme.Surface);
  c[ImGuiCol_FrameBgHovered] = vec(theme.SurfaceHover);
  c[ImGuiCol_FrameBgActive] = vec(theme.SurfacePressed);
  // The three title states share one colour, so focus and collapsing don't change the bar.
  c[ImGuiCol_TitleBg] = vec(theme.Surface);
  c[ImGuiCol_TitleBgActive] = vec(theme.Surface);
  c[ImGuiCol_TitleBgCollapsed] = vec(theme.Surface);
  c[ImGuiCol_MenuBarBg] = vec(theme.Surface);
  c[ImGuiCol_ScrollbarBg] = vec(clear);
  c[ImGuiCol_ScrollbarGrab] = vec(theme.Scrollbar);
  c[ImGuiCol_ScrollbarGrabHovered] = vec(theme.TextMuted);
  c[ImGuiCol_ScrollbarGrabActive] = vec(theme.TextMuted);
  c[ImGuiCol_CheckMark] = vec(theme.Accent);
  c[ImGuiCol_SliderGrab] = vec(theme.Accent);
  c[ImGuiCol_SliderGrabActive] = vec(theme.AccentPressed);
  c[ImGuiCol_Button] = vec(theme.Surface);
  c[ImGuiCol_ButtonHovered] = vec(theme.SurfaceHover);
  c[ImGuiCol_ButtonActive] = vec(theme.SurfacePressed);
  c[ImGuiCol_Header] = vec(theme.Selection);
  c[ImGuiCol_HeaderHovered] = vec(theme.SurfaceHover);
  c[ImGuiCol_HeaderActive] = vec(theme.SurfacePressed);
  c[ImGuiCol_Separator] = vec(theme.Border);
  c[ImGuiCol_SeparatorHovered] = vec(theme.Border);
  c[ImGuiCol_SeparatorActive] = vec(theme.Accent);
  c[ImGuiCol_ResizeGrip] = vec(clear);
  c[ImGuiCol_ResizeGripHovered] = vec(theme.Border);
  c[ImGuiCol_ResizeGripActive] = vec(theme.Accent);
  c[ImGuiCol_Tab] = vec(theme.Surface);
  c[ImGuiCol_TabHovered] = vec(theme.SurfaceHover);
  c[ImGuiCol_TabActive] = vec(theme.SurfacePressed);
  c[ImGuiCol_TabUnfocused] = vec(theme.Surface);
  c[ImGuiCol_TabUnfocusedActive] = vec(theme.SurfaceHover);
  c[ImGuiCol_PlotLines] = vec(theme.Accent);
  c[ImGuiCol_PlotLinesHovered] = vec(theme.AccentHover);
  c[ImGuiCol_PlotHistogram] = vec(theme.Accent);
  c[ImGuiCol_PlotHistogramHovered] = vec(theme.AccentHover);
  c[ImGuiCol_TableHeaderBg] = vec(theme.Surface);
  c[ImGuiCol_TableBorderStrong] = vec(theme.Border);
  c[ImGuiCol_TableBorderLight] = vec(theme.Border);
  c[ImGuiCol_TableRowBg] = vec(clear);
  // `withAlpha` replaces the colour's own alpha, so the stripe stays translucent over whatever
  // lies behind the table.
  c[ImGuiCol_TableRowBgAlt] = vec(withAlpha(theme.SurfaceHover, alpha8(0.5)));
  c[ImGuiCol_TextSelectedBg] = vec(theme.Selection);
  c[ImGuiCol_DragDropTarget] = vec(theme.Accent);
  c[ImGuiCol_NavHighlight] = vec(theme.Focus);
  c[ImGuiCol_NavWindowingHighlight] = vec(theme.Focus);
  c[ImGuiCol_NavWindowingDimBg] = vec(withAlpha(shade, alpha8(0.2)));
  // Dims more than the window switcher above, 0.45 against 0.2, so a modal stands out more
  // strongly.
  c[ImGuiCol_ModalWindowDimBg] = vec(withAlpha(shade, alpha8(0.45)));

  style.ScrollbarSize = theme.scrollbarWidth;
  // Half the width rounds the grab's ends fully: a 10-wide bar gets radius 5.
  style.ScrollbarRounding = theme.scrollbarWidth / 2;
  style.FrameRounding = kFrameRounding;
  style.GrabRounding = kFrameRounding;
  style.PopupRounding = kPopupRounding;
  style.ChildRounding = theme.cornerRadius;
  style.WindowBorderSize = 0;
  // Popups keep a border while plain windows have none; a popup that draws its own panel has to
  // push 0 over this value.
  style.PopupBorderSize = 1;
}

}  // namespace mirkle::ui

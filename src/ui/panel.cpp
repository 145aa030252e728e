// The shared panel pieces: panel shadow colour, section bar, titled card.

#include <algorithm>

#include "ui/draw_util.h"
#include "ui/fonts.h"
#include "ui/layout.h"
#include "ui/widgets.h"

namespace mirkle::ui {

namespace detail {

// Sends the panel's content to the upper channel so that endFloatingPanel can paint beneath it.
// The two calls must be paired in the same window. The draw list's built-in split does not nest,
// so content in between that needs channels must bring its own splitter, as panelBox does.
void beginFloatingPanel() {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
}

void endFloatingPanel(const FloatingPanel& look) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  ImDrawList* dl = w->DrawList;
  dl->ChannelsSetCurrent(0);
  // The panel ends below the lowest content, but no lower than the window, so a long scrolling
  // list does not push the border out of view.
  const float contentBottom = w->DC.CursorMaxPos.y + w->WindowPadding.y;
  const ImVec2 min{w->Pos.x, w->Pos.y + look.marginTop};
  const ImVec2 max{w->Pos.x + w->Size.x, std::min(w->Pos.y + w->Size.y, contentBottom)};
  // The shadow reaches past the window's edges, where the window's own clip rectangle would cut it
  // off.
  dl->PushClipRectFullScreen();
  if (look.shadowBlur > 0) {
    drawShadow(dl, min, max, look.radius, look.shadow, look.shadowOffset, look.shadowBlur);
  }
  dl->AddRectFilled(min, max, styled(look.background), look.radius);
  dl->AddRect(min, max, styled(look.border), look.radius, 0, 1.0f);
  dl->PopClipRect();
  dl->ChannelsMerge();
}

}  // namespace detail

using detail::styled;

// Fakes a blur by stacking translucent rounded rectangles of growing size. They overlap most near
// the box, so the shadow is darkest there and fades outwards.
void drawShadow(ImDrawList* dl, ImVec2 min, ImVec2 max, float radius, Color color, ImVec2 offset,
                float blur, float spread) {
  // A layer every two points or so: fewer show as bands, more cost fill for nothing.
  const int layers = std::clamp(static_cast<int>(blur / 2), 3, 12);
  // A blur of 20 gives 10 layers; with alpha 46 each gets 2.3, which rounds to 2.
  const float perLayer =
      static_cast<float>(detail::alphaOf(color)) / (2.0f * static_cast<float>(layers));
  // Too faint to show: alpha 1 over 12 layers is about 0.04. Without this exit the clamp below
  // would raise each layer to alpha 1 and make the shadow stronger than asked.
  if (perLayer < 0.05f) return;
  const auto layerAlpha = static_cast<uint8_t>(std::clamp(perLayer + 0.5f, 1.0f, 255.0f));
  const Color layer = styled(detail::withAlpha(color, layerAlpha));
  for (int k = layers; k >= 1; --k) {
    const float grow = spread + blur * static_cast<float>(k) / static_cast<float>(layers);
    dl->AddRectFilled(ImVec2(min.x - grow + offset.x, min.y - grow + offset.y),
                      ImVec2(max.x + grow + offset.x, max.y + grow + offset.y), layer,
                      radius + grow);
  }
}

Color panelShadow() {
  return currentTheme().dark ? rgb(0x000000, alpha8(0.45)) : rgb(0x8a6a33, alpha8(0.12));
}

void sectionBar() {
  ImGui::Dummy(ImVec2(kSectionBarWidth, kSectionBarHeight));
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The vertex count before the fill marks where the bar's vertices begin, so the shading leaves
  // earlier shapes in the list alone.
  const int first = dl->VtxBuffer.Size;
  dl->AddRectFilled(min, max, styled(kSectionBarTop), kSectionBarRadius);
  // A vertical gradient over the rounded shape's vertices; their alpha (anti-aliased edge)
  // stays as drawn.
  ImGui::ShadeVertsLinearColorGradientKeepAlpha(
      dl, first, dl->VtxBuffer.Size, min, ImVec2(min.x, max.y), kSectionBarTop, kSectionBarBottom);
}

void panelBox(const char* id, const PanelLook& look, const std::function<void()>& body) {
  const Theme& theme = currentTheme();
  ImGui::PushID(id);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The background depends on the height of the content, known only once it is laid out:
  // content goes to channel 1, the background is drawn afterwards into channel 0 below it.
  ImDrawListSplitter splitter;
  splitter.Split(dl, 2);
  splitter.SetCurrentChannel(dl, 1);
  {
    const float top = ImGui::GetCursorScreenPos().y;
    Column column(ColumnOptions{.padding = look.padding, .gap = look.gap});
    if (body) body();
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    // Height still lacking for the minimum. With minHeight 100, bottom padding 12 and content
    // ending 50 below the top, 38 is missing; a gap of 8 leaves a filler of 30, since the item
    // spacing before the filler supplies the other 8.
    const float missing = top + look.minHeight - look.padding.bottom - w->DC.CursorMaxPos.y;
    if (missing > look.gap) ImGui::Dummy({0, missing - look.gap});
  }
  // The Column has just been destroyed by the end of the block, so the last item is the whole
  // padded box.
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  splitter.SetCurrentChannel(dl, 0);
  if (look.shadow) {
    drawShadow(dl, min, max, look.radius, panelShadow(), ImVec2(0, kCardShadowOffsetY),
               kCardShadowBlur);
  }
  dl->AddRectFilled(min, max, styled(look.background != 0 ? look.background : theme.Surface),
                    look.radius);
  dl->AddRect(min, max, styled(theme.Border), look.radius, 0, 1.0f);
  splitter.Merge(dl);
  ImGui::PopID();
}

void divider() {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::GetWindowDrawList()->AddLine(p, {p.x + width, p.y}, styled(currentTheme().Border));
  ImGui::Dummy({width, 1});
}

void verticalDivider(float height) {
  ImGui::Dummy({1, height});
  const ImVec2 min = ImGui::GetItemRectMin();
  ImGui::GetWindowDrawList()->AddLine(min, {min.x, min.y + height}, styled(currentTheme().Border));
}

void titledPanel(const char* id, std::string_view title, const std::function<void()>& body) {
  panelBox(id, {}, [&] {
    {
      FontScope titleFont(FontRole::Title);
      text(title, currentTheme().Text);
    }
    if (body) body();
  });
}

}  // namespace mirkle::ui

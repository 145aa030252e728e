#include "pages/modal_frame.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/animation.h"
#include "ui/item_registry.h"
#include "ui/layout.h"
#include "ui/measured.h"
#include "ui/theme.h"

namespace mirkle {
namespace {

constexpr float kWindowMargin = 16;  // kept free around a dialog as tall as the window allows

float maxDialogHeight() { return std::max(0.0f, ImGui::GetIO().DisplaySize.y - 2 * kWindowMargin); }

}  // namespace

float modalRoomBelow(const ModalLook& look) {
  const ImGuiWindow* w = ImGui::GetCurrentWindow();
  return maxDialogHeight() - (ImGui::GetCursorScreenPos().y - w->Pos.y) - look.padding;
}

void modalFrame(App& a, const char* id, bool* open, const ModalLook& look,
                const std::function<void(bool* close)>& body) {
  const bool shown = ImGui::IsPopupOpen(id);
  if (!*open) {
    if (shown && ImGui::BeginPopupModal(id)) {
      ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
    }
    if (a.shell.shownDialog == id) {
      a.shell.shownDialog.clear();
      // A dialog waiting for this one opens now, without waiting for an input.
      a.host->redrawAfter(absl::ZeroDuration());
    }
    return;
  }
  // Two modals at one level would close each other on every frame: the second waits.
  if (!a.shell.shownDialog.empty() && a.shell.shownDialog != id) return;
  a.shell.shownDialog = id;
  if (!shown) ImGui::OpenPopup(id);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos({display.x / 2, display.y / 2}, ImGuiCond_Always, {0.5f, 0.5f});
  ImGui::SetNextWindowSize({look.width + 2 * look.padding, 0});
  // Never taller than the window: what does not fit scrolls inside the dialog.
  ImGui::SetNextWindowSizeConstraints({look.width + 2 * look.padding, 0},
                                      {look.width + 2 * look.padding, maxDialogHeight()});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {look.padding, look.padding});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, ui::currentTheme().Background);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                      ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                      ImGuiWindowFlags_AlwaysAutoResize;
  const bool began = ImGui::BeginPopupModal(id, nullptr, kFlags);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  if (!began) return;
  bool close = false;
  {
    ui::Column column({.maxWidth = look.width, .gap = look.gap});
    body(&close);
  }
  // ImGui sizes such a window from the previous frame's content and hides it on its first:
  // until its height matches what was laid out, one more frame.
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const float wanted = std::min(
      ImGui::GetItemRectMax().y + ImGui::GetScrollY() + look.padding - w->Pos.y, maxDialogHeight());
  if (ImGui::IsWindowAppearing()) {
    ui::keepAnimating();
  } else {
    ui::catchUp(w->Size.y, wanted, 0.5f);
    ui::noteItem(std::string("dialog:") + id, w->Pos, {w->Pos.x + w->Size.x, w->Pos.y + w->Size.y});
  }
  if (look.escapeCloses && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) close = true;
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
      !ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows |
                              ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
    close = close || look.escapeCloses;
  }
  if (close) {
    *open = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace mirkle

#include "pages/file_chooser.h"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "app/file_chooser_ops.h"
#include "app/path_text.h"
#include "locales/catalog_gen.h"
#include "pages/modal_frame.h"
#include "ui/fonts.h"
#include "ui/hit_area.h"
#include "ui/icons.h"
#include "ui/item_registry.h"
#include "ui/layout.h"
#include "ui/widgets.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;
using platform::ChooserMode;

constexpr char kPopup[] = "##fileChooser";
constexpr float kWidest = 640;
constexpr float kPlacesWidth = 170;
constexpr float kListHeight = 280;
constexpr float kRowHeight = 26;
constexpr float kIconSize = 16;
constexpr float kGap = 8;
constexpr float kFieldHeight = 28;
constexpr float kRowGap = 2;

void title(const FileChooserState& c) {
  const ui::Theme& th = ui::currentTheme();
  {
    ui::FontScope font(ui::FontRole::SerifDialog);
    ui::wrappedText(c.request.title, th.Text);
  }
  if (!c.request.message.empty()) {
    ui::FontScope font(ui::FontRole::Small);
    ui::wrappedText(c.request.message, th.TextMuted);
  }
}

// The parent folder's button and the path field: Enter goes where the text leads.
void pathRow(App& a) {
  FileChooserState& c = a.chooser;
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::BeginGroup();
  if (ui::iconButton("##chooserParent", ui::Icon::ArrowUp, {kFieldHeight, kFieldHeight}, 16, 6)) {
    chooserShowParent(a);
  }
  ui::noteItem("chooserParent", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  ui::tooltipBelow(msg::ChooserParent());
  ImGui::SameLine(0, kGap);
  const std::string hint = msg::ChooserPathHint();
  const size_t typed = c.pathText.size();
  if (ui::enterField("##chooserPath", hint.c_str(), &c.pathText, width - kFieldHeight - kGap)) {
    chooserAcceptTyped(a);
  } else if (c.pathText.size() != typed) {
    coverText(a, c.pathText);
  }
  ImGui::EndGroup();
}

// One row of a list: an icon and a name cut to the row, a highlight when chosen or hovered.
ui::Hit listRow(const char* id, std::initializer_list<std::string_view> name, ui::Icon icon,
                const std::string& label, bool selected, float width) {
  const ui::Theme& th = ui::currentTheme();
  const ui::Hit hit = ui::hitArea(id, {width, kRowHeight}, name);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (selected) {
    dl->AddRectFilled(hit.min, hit.max, th.Selection, 6);
  } else if (hit.hovered) {
    dl->AddRectFilled(hit.min, hit.max, th.SurfaceHover, 6);
  }
  const float iconY = hit.min.y + (kRowHeight - kIconSize) / 2;
  ui::drawIcon(dl, icon, {hit.min.x + 6, iconY}, kIconSize, selected ? th.Accent : th.TextMuted);
  const float textY = hit.min.y + (kRowHeight - ImGui::GetTextLineHeight()) / 2;
  ui::textEllipsis({hit.min.x + 6 + kIconSize + 8, textY}, hit.max.x - 6, label, th.Text);
  return hit;
}

void placesList(App& a, float height) {
  FileChooserState& c = a.chooser;
  ImGui::BeginChild("##chooserPlaces", {kPlacesWidth, height}, false);
  {
    ui::FontScope font(ui::FontRole::Caption);
    ui::text(msg::ChooserPlaces(), ui::currentTheme().TextMuted);
  }
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {kGap, kRowGap});
  const float width = ImGui::GetContentRegionAvail().x;
  for (size_t i = 0; i < c.places.size(); ++i) {
    const platform::ChooserPlace& place = c.places[i];
    const std::string label = place.home ? msg::ChooserHome() : shownFolder(place.folder, c.home);
    const std::string key = place.folder.string();
    ImGui::PushID(static_cast<int>(i));
    const ui::Hit hit =
        listRow("##place", {"chooserPlace:", key}, place.home ? ui::Icon::Home : ui::Icon::Folder,
                label, c.folder == place.folder, width);
    ImGui::PopID();
    if (hit.hovered && !place.home) ui::tooltipBelow(place.folder.string());
    if (hit.clicked) chooserShowFolder(a, place.folder);
  }
  ImGui::PopStyleVar();
  ImGui::EndChild();
}

void entryList(App& a, float width, float height) {
  FileChooserState& c = a.chooser;
  const ui::Theme& th = ui::currentTheme();
  ImGui::PushStyleColor(ImGuiCol_ChildBg, th.Surface);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 8);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {6, 6});
  ImGui::BeginChild("##chooserEntries", {width, height}, true);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {kGap, kRowGap});
  if (c.scrollToTop) {
    ImGui::SetScrollY(0);
    c.scrollToTop = false;
  }
  if (c.revealSelected && c.selected >= 0) {
    const float top = static_cast<float>(c.selected) * (kRowHeight + kRowGap);
    const float shown = ImGui::GetWindowHeight() - 2 * ImGui::GetStyle().WindowPadding.y;
    if (top < ImGui::GetScrollY()) {
      ImGui::SetScrollY(top);
    } else if (top + kRowHeight > ImGui::GetScrollY() + shown) {
      ImGui::SetScrollY(top + kRowHeight - shown);
    }
    c.revealSelected = false;
  }
  if (c.entries.empty() && !c.looking && !c.folder.empty()) {
    ui::FontScope font(ui::FontRole::Small);
    ui::wrappedText(msg::ChooserEmptyFolder(), th.TextMuted);
  }
  const float rowWidth = ImGui::GetContentRegionAvail().x;
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(c.entries.size()), kRowHeight + kRowGap);
  int activated = -1;
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const platform::ChooserEntry& e = c.entries[static_cast<size_t>(i)];
      ImGui::PushID(i);
      const ui::Hit hit =
          listRow("##entry", {"chooserEntry:", e.name},
                  e.folder ? ui::Icon::Folder : ui::Icon::File, e.name, c.selected == i, rowWidth);
      ImGui::PopID();
      if (hit.clicked) chooserSelect(a, i);
      if (hit.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) activated = i;
    }
  }
  ImGui::PopStyleVar();
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();
  // After the list is drawn: showing another folder replaces the entries iterated above.
  if (activated >= 0) chooserActivate(a, activated);
}

void nameRow(App& a) {
  FileChooserState& c = a.chooser;
  ImGui::BeginGroup();
  const std::string label = msg::ChooserName();
  ImGui::AlignTextToFramePadding();
  ui::text(label, ui::currentTheme().Text);
  ImGui::SameLine(0, kGap);
  const std::string before = c.fileName;
  if (ui::enterField("##chooserName", "", &c.fileName, ImGui::GetContentRegionAvail().x)) {
    chooserAccept(a);
  } else if (c.fileName != before) {
    c.replacing.clear();
    coverText(a, c.fileName);
  }
  ImGui::EndGroup();
}

std::string acceptLabel(const FileChooserState& c) {
  if (!c.replacing.empty()) return msg::ChooserReplace();
  if (!c.request.acceptLabel.empty()) return c.request.acceptLabel;
  return c.request.mode == ChooserMode::SaveFile ? msg::ChooserSave() : msg::ChooserOpen();
}

bool canAccept(const FileChooserState& c) {
  if (c.folder.empty()) return false;
  switch (c.request.mode) {
    case ChooserMode::PickFolder:
      return true;
    case ChooserMode::OpenFile:
      return c.selected >= 0 || c.pathText != c.folder.string();
    case ChooserMode::SaveFile:
      return !c.fileName.empty() || c.selected >= 0;
  }
  return false;
}

// The hidden-files switch at the left, Cancel and the accept button at the right.
void bottomRow(App& a, bool* close) {
  FileChooserState& c = a.chooser;
  const ui::Theme& th = ui::currentTheme();
  const std::string cancel = msg::ChooserCancel();
  const std::string accept = acceptLabel(c);
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::BeginGroup();
  bool hidden = c.showHidden;
  ImGui::SetCursorScreenPos({start.x, start.y + (kFieldHeight - ui::kToggleSwitchHeight) / 2});
  if (ui::toggleSwitch("##chooserHidden", &hidden)) chooserSetShowHidden(a, hidden);
  ui::noteItem("switch:##chooserHidden", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  ImGui::SameLine(0, kGap);
  {
    ui::FontScope font(ui::FontRole::Small);
    ImGui::SetCursorScreenPos(
        {ImGui::GetCursorScreenPos().x, start.y + (kFieldHeight - ImGui::GetTextLineHeight()) / 2});
    ui::text(msg::ChooserShowHidden(), th.TextMuted);
  }
  const float buttons = ui::buttonWidth(cancel.c_str()) + kGap + ui::buttonWidth(accept.c_str());
  ImGui::SetCursorScreenPos({start.x + width - buttons, start.y});
  if (ui::plainButton(cancel.c_str())) *close = true;
  ImGui::SameLine(0, kGap);
  if (ui::primaryButton(accept.c_str(), canAccept(c))) chooserAccept(a);
  ImGui::EndGroup();
}

// The keys of the list while no field takes them: arrows move the selection, Enter accepts,
// Backspace goes up a folder.
void listKeys(App& a) {
  if (ImGui::IsAnyItemActive()) return;
  const auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key)); };
  if (pressed(ImGuiKey_DownArrow)) chooserMoveSelection(a, 1);
  if (pressed(ImGuiKey_UpArrow)) chooserMoveSelection(a, -1);
  if (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter)) {
    if (canAccept(a.chooser)) chooserAccept(a);
  } else if (pressed(ImGuiKey_Backspace)) {
    chooserShowParent(a);
  }
}

void body(App& a, bool* close) {
  FileChooserState& c = a.chooser;
  const ui::Theme& th = ui::currentTheme();
  listKeys(a);
  title(c);
  pathRow(a);
  const float height = std::clamp(ImGui::GetIO().DisplaySize.y - 360, kRowHeight * 4, kListHeight);
  ImGui::BeginGroup();
  placesList(a, height);
  ImGui::SameLine(0, kGap);
  entryList(a, ImGui::GetContentRegionAvail().x, height);
  ImGui::EndGroup();
  if (c.request.mode == ChooserMode::SaveFile) nameRow(a);
  if (!c.replacing.empty()) {
    ui::FontScope font(ui::FontRole::Small);
    ui::wrappedText(msg::ChooserReplaceAsk(c.replacing.filename().string()), th.Text);
  } else if (!c.problem.empty()) {
    ui::FontScope font(ui::FontRole::Small);
    ui::wrappedText(c.problem, th.Danger);
  }
  bottomRow(a, close);
}

}  // namespace

void fileChooserDialog(App& a) {
  bool open = a.chooser.open;
  const float width = std::min(kWidest, ImGui::GetIO().DisplaySize.x - 80);
  modalFrame(a, kPopup, &open, {.width = width, .gap = 12}, [&](bool* close) { body(a, close); });
  // Escape, a click outside or Cancel; a choice has closed it already.
  if (!open && a.chooser.open) chooserCancel(a);
}

}  // namespace mirkle

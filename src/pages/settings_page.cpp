#include "pages/settings_page.h"

#include <array>
#include <cfloat>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/app_info.h"
#include "app/settings_ops.h"
#include "locales/catalog_gen.h"
#include "platform/desktop_scale.h"
#include "ui/fonts.h"
#include "ui/item_registry.h"
#include "ui/layout.h"
#include "ui/toolbar.h"
#include "ui/widgets.h"

namespace mirkle {
namespace {

constexpr float kLabelWidth = 150;
constexpr char kSmaller[] = "−";

// The stored values, in the order of the segments that `appearanceForm` lists for the control.
// Only the index links the two, so an entry added or moved here needs the same change there; this
// holds for the languages below too.
constexpr std::array<const char*, 3> kThemeValues = {"system", "light", "dark"};
constexpr std::array<const char*, 4> kLanguageValues = {"", "en", "zh-Hans", "ja"};

// One labelled field of the form: the label at the left, the control and its description
// in the column at the right.
template <typename Control>
void field(const std::string& label, const std::string* description, Control control) {
  const ui::Theme& th = ui::currentTheme();
  ImVec2 start = ImGui::GetCursorScreenPos();
  float width = ImGui::GetContentRegionAvail().x;
  {
    ui::FontScope font(ui::FontRole::BodyBold);
    ImGui::SetCursorScreenPos({start.x, start.y + 4});
    ui::text(label, th.Text);
  }
  // Starts again from `start.y`, so the label's offset of 4 does not push the control down.
  ImGui::SetCursorScreenPos({start.x + kLabelWidth, start.y});
  // The group keeps the description aligned with the control's left edge; without it the next line
  // would return to the left of the form.
  ImGui::BeginGroup();
  // The description sits close under its control; the form's gap separates the fields.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 6});
  ImGui::PushTextWrapPos(start.x + width);
  control();
  if (description) {
    ui::FontScope font(ui::FontRole::Small);
    ui::wrappedText(*description, th.TextMuted);
  }
  ImGui::PopTextWrapPos();
  ImGui::PopStyleVar();
  ImGui::EndGroup();
}

void appearanceForm(App& a) {
  std::string themeDesc = msg::SettingsThemeDesc();
  field(msg::SettingsTheme(), &themeDesc, [&] {
    int sel = ui::indexOf(kThemeValues, a.settings.Theme);
    if (ui::segmentedControl("##theme", {msg::FollowSystem(), msg::ThemeLight(), msg::ThemeDark()},
                             &sel)) {
      setTheme(a, kThemeValues[static_cast<size_t>(sel)]);
    }
  });
  std::string startDesc = msg::SettingsStartPageDesc();
  field(msg::SettingsStartPage(), &startDesc, [&] {
    int sel = a.settings.StartPage == "settings" ? 1 : 0;
    if (ui::segmentedControl("##startPage", {msg::NavCompendium(), msg::NavSettings()}, &sel)) {
      setStartPage(a, sel == 1 ? "settings" : "home");
    }
  });
  std::string langDesc = msg::SettingsLanguageDesc();
  field(msg::SettingsLanguage(), &langDesc, [&] {
    int sel = ui::indexOf(kLanguageValues, a.settings.Language);
    if (ui::segmentedControl("##language",
                             {msg::FollowSystem(), msg::LangEnglish(), msg::LangSimplifiedChinese(),
                              msg::LangJapanese()},
                             &sel)) {
      setLanguage(a, kLanguageValues[static_cast<size_t>(sel)]);
    }
  });
  field(msg::SettingsNotifications(), nullptr, [&] {
    bool on = a.settings.Notifications;
    if (ui::toggleSwitch("##notifications", &on)) setNotifications(a, on);
    ui::noteItem("switch:##notifications", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  });
  if (!a.notifySupported) {
    ui::FontScope font(ui::FontRole::Small);
    ui::wrappedText(msg::NotificationsUnsupported(), ui::currentTheme().TextMuted);
  }
}

// What closing the window does: keep running (tracking goes on) or quit.
void closingField(App& a) {
  std::string desc = msg::SettingsCloseDesc();
  field(msg::SettingsClose(), &desc, [&] {
    int sel = a.settings.CloseAction == "quit" ? 1 : 0;
    if (ui::segmentedControl("##closeAction", {msg::CloseKeepRunning(), msg::CloseQuit()}, &sel)) {
      setCloseAction(a, sel == 1 ? "quit" : "background");
    }
  });
}

// How large the interface is and who draws the title bar.
void windowForm(App& a) {
  const int size = platform::interfaceSizeOrDefault(a.settings.InterfaceSize);
  std::string sizeDesc = msg::SettingsInterfaceSizeDesc();
  field(msg::SettingsInterfaceSize(), &sizeDesc, [&] {
    const float step = ImGui::GetStyle().ItemSpacing.x;
    if (ui::plainButton((std::string(kSmaller) + "##interfaceSmaller").c_str(),
                        size > platform::kInterfaceSizeMin)) {
      stepInterfaceSize(a, -1);
    }
    const float h = ImGui::GetItemRectSize().y;
    ImGui::SameLine(0, step);
    {
      // As wide as the widest value, so the buttons keep their places.
      const std::string shown = std::to_string(size) + "%";
      const float w = ui::textWidth("200%");
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::GetWindowDrawList()->AddText(
          {at.x + (w - ui::textWidth(shown)) / 2, at.y + (h - ImGui::GetTextLineHeight()) / 2},
          ui::currentTheme().Text, shown.c_str());
      ui::noteItem("value:interfaceSize:" + shown, at, {at.x + w, at.y + h});
      ImGui::Dummy({w, h});
    }
    ImGui::SameLine(0, step);
    if (ui::plainButton("+##interfaceLarger", size < platform::kInterfaceSizeMax)) {
      stepInterfaceSize(a, 1);
    }
    if (size != platform::kInterfaceSizeDefault) {
      ImGui::SameLine(0, step * 2);
      if (ui::linkButton(msg::SettingsInterfaceSizeReset().c_str())) {
        setInterfaceSize(a, platform::kInterfaceSizeDefault);
      }
    }
  });
  std::string barDesc = msg::SettingsSystemTitleBarDesc();
  field(msg::SettingsSystemTitleBar(), &barDesc, [&] {
    bool on = a.settings.SystemTitleBar;
    if (ui::toggleSwitch("##systemTitleBar", &on)) setSystemTitleBar(a, on);
    ui::noteItem("switch:##systemTitleBar", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  });
}

void aboutRow(const std::string& label, const std::string& value) {
  const ui::Theme& th = ui::currentTheme();
  ImVec2 start = ImGui::GetCursorScreenPos();
  float width = ImGui::GetContentRegionAvail().x;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Label and value share a baseline although their faces differ in size.
  ImFont* body = ImGui::GetFont();
  float baseline = start.y + body->Ascent * ImGui::GetIO().FontGlobalScale;
  dl->AddText({start.x, start.y}, th.TextMuted, label.c_str());
  // Taken before the mono font is pushed, so the row's height follows the label's font.
  float rowHeight = ImGui::GetTextLineHeight();
  {
    ui::FontScope font(ui::FontRole::Mono);
    ImFont* mono = ImGui::GetFont();
    // Measured inside the font scope: the right edge is met only if the width comes from the font
    // the value is drawn in.
    float x = start.x + width - ui::textWidth(value);
    // The top of the value is the shared baseline less its own ascent. With ascents of 13 and 11
    // at scale 1, the value starts 2 lower than the label.
    dl->AddText({x, baseline - mono->Ascent * ImGui::GetIO().FontGlobalScale}, th.Text,
                value.c_str());
  }
  // Text added to the draw list does not move the cursor; this reserves the row so that the next
  // one lands below.
  ImGui::Dummy({width, rowHeight});
}

void aboutPanel() {
  AppInfo info = currentAppInfo();
  ui::titledPanel("##about", msg::AboutTitle(), [&] {
    aboutRow(msg::AboutApp(), info.name + " " + info.version);
    aboutRow(msg::AboutRuntime(), info.runtimeVersion);
    aboutRow(msg::AboutFramework(), info.frameworkVersion);
    aboutRow(msg::AboutPlatform(), info.platform);
  });
}

}  // namespace

std::string settingsPageText() { return kSmaller; }

void settingsPage(App& a) {
  ui::PageBody page("##settingsScroll", {.maxWidth = 560,
                                         .align = ui::Align::Start,
                                         .padding = ui::Insets::symmetric(28, 24),
                                         .gap = 24});
  {
    ui::Column form({.maxWidth = FLT_MAX, .align = ui::Align::Start, .padding = {}, .gap = 16});
    appearanceForm(a);
    closingField(a);
    windowForm(a);
  }
  aboutPanel();
}

}  // namespace mirkle

#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/time/civil_time.h"
#include "absl/time/time.h"
#include "app/compendium_page_state.h"
#include "app/comps_page_state.h"
#include "app/data_page_state.h"
#include "app/file_chooser_state.h"
#include "app/host.h"
#include "app/router.h"
#include "app/stats_page_state.h"
#include "app/update_state.h"
#include "compendium/filtering.h"
#include "gamelog/parser.h"
#include "platform/desktop_scale.h"
#include "settings/settings.h"

namespace mirkle {

namespace platform {
class FileDialogs;
}  // namespace platform
class DataService;
class LogScanService;
class ImageCache;
class BitmapStore;
class HttpClient;

// The theme the framework applies: the chosen source and, for "system", what the desktop
// prefers (light when it says nothing).
struct Appearance {
  std::string themeSource = "system";
  bool systemDark = false;
  bool dark() const { return themeSource == "dark" || (themeSource == "system" && systemDark); }
  // What the desktop says about its scale and its window buttons' layout.
  platform::DesktopScaleHints scaleHints;
  std::optional<std::string> buttonLayout;
};

// The window chrome's state: the sidebar, the application menu and the one dialog on screen.
struct ShellState {
  bool sidebarCollapsed = false;  // not persisted
  float sidebarWidth = 0;         // as drawn in the last frame, on its way to 0 or its width
  // The keyboard asked for the application menu (F10 or the menu key) since the last frame.
  bool appMenuRequested = false;
  // The dialog on screen (its popup id; empty: none). One at a time: another that wants to open
  // waits until this one has closed.
  std::string shownDialog;
};

// The application state record: the services, the user's matches and settings, and each page's
// state in a struct of its own. One instance lives for the whole run; it is read and changed
// only on the UI thread.
struct App {
  // The program around the record: posts, redraws, tasks, the window. Never null.
  Host* host = &nullHost();
  Router router;
  Settings settings;
  std::filesystem::path settingsPath;  // empty disables saving
  DataService* data = nullptr;
  LogScanService* logScan = nullptr;
  ImageCache* images = nullptr;
  HttpClient* http = nullptr;      // the services' client, for mirkle's own updates
  BitmapStore* bitmaps = nullptr;  // set once the window exists
  // The desktop's file chooser, set once the window exists, and that window's handle for it.
  std::shared_ptr<platform::FileDialogs> dialogs;
  std::string dialogParent;

  // Every known match, oldest first, and where the list is archived (empty: not saved).
  std::vector<Match> importedMatches;
  std::filesystem::path importedPath;
  // Why the archive on disk could not be read at start; while set, nothing is saved over it.
  std::string archiveReadError;
  // The last save of the archive failed: the list holds matches the file may lack.
  bool archiveBehind = false;

  // The card package as last read (refreshPool); every page that shows cards reads it.
  CardLists cards;
  uint64_t cardsVersion = 0;  // counts the refreshes of `cards`

  // The pages' own state.
  CompendiumPageState compendiumPage;
  CompsPageState compsPage;
  // The statistics with the account and window they are for, and the stats page's view of them.
  StatsPageState statsPage;
  DataPageState dataPage;
  ShellState shell;
  // mirkle's own file chooser, where the desktop's does not answer.
  FileChooserState chooser;
  // Updates of mirkle itself.
  AppUpdate update;

  bool quitting = false;
  bool notifySupported = false;
  Appearance appearance;
};

// Builds the record from the loaded settings: the start page opens first, the compendium
// filter comes from the stored one, an unchosen stats range means 30 days.
App newApp(const Settings& settings);

// Makes the characters of text from outside (a folder's path, a typed search) drawable.
void coverText(App& a, std::string_view text);

}  // namespace mirkle

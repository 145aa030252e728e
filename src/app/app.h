#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "app/compendium_state.h"
#include "app/comps_state.h"
#include "app/router.h"
#include "app/stats_page_state.h"
#include "app/update_state.h"
#include "compendium/filtering.h"
#include "data/data_status.h"
#include "gamelog/parser.h"
#include "images/image_status.h"
#include "settings/settings.h"

namespace mirkle {

namespace platform {
class Window;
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
};

// The import from the game's old logs: running, and launch folders read of all found.
struct LogImportRun {
  bool running = false;
  int done = 0;
  int total = 0;
};

// The application state record: everything the views read. One instance lives for the whole
// run; it is read and changed only on the UI thread.
struct App {
  platform::Window* win = nullptr;
  Router router;
  Settings settings;
  std::filesystem::path settingsPath;  // empty disables saving
  DataService* data = nullptr;
  LogScanService* logScan = nullptr;
  ImageCache* images = nullptr;
  HttpClient* http = nullptr;      // the services' client, for mirkle's own updates
  BitmapStore* bitmaps = nullptr;  // set once the window exists
  // Every known match, oldest first, and where the list is archived (empty: not saved).
  std::vector<Match> importedMatches;
  std::filesystem::path importedPath;
  // Why the archive on disk could not be read at start; while set, nothing is saved over it.
  std::string archiveReadError;
  // The last save of the archive failed: the list holds matches the file may lack.
  bool archiveBehind = false;
  // The desktop's file chooser, set once the window exists, and that window's handle for it.
  std::shared_ptr<platform::FileDialogs> dialogs;
  std::string dialogParent;
  // The Match Data card's last message and whether it reports a failure.
  std::string recordsStatus;
  bool recordsStatusErr = false;
  LogImportRun logImport;
  // The statistics with the account and window they are for, and the stats page's view of them.
  StatsPageState statsPage;
  bool quitting = false;
  // The keyboard asked for the application menu (F10 or the menu key) since the last frame.
  bool appMenuRequested = false;
  bool sidebarCollapsed = false;  // not persisted
  // Hand a theme source ("system", "light", "dark") or a language tag to the framework.
  std::function<void(const std::string&)> applyTheme;
  std::function<void(const std::string&)> applyLocale;
  // Makes text of these code points drawable (card and player names reach the font atlas).
  std::function<void(const std::vector<char32_t>&)> addGlyphs;
  // The same for the large initials of players' names (the avatar's letter).
  std::function<void(const std::vector<char32_t>&)> addInitials;
  // The card package as last read (refreshPool), the compendium filter and its search.
  CardLists cards;
  uint64_t cardsVersion = 0;  // counts the refreshes of `cards`
  FilterState filters;
  std::string search;
  CompendiumState compendium;
  CompsState comps;
  // The data status as last taken (dataStatus), when, and whether the next read takes a
  // fresh one.
  DataStatus dataStatusSnap;
  absl::Time dataStatusAt = absl::InfinitePast();
  bool pollData = false;
  // The same for the art cache (never taken: InfinitePast), and whether a snapshot is being
  // taken in the background.
  ImageStatus imageStatusSnap;
  absl::Time imageStatusAt = absl::InfinitePast();
  bool pollImages = false;
  bool takingDataStatus = false;
  bool takingImageStatus = false;
  // An update check started from the data page is running.
  bool checking = false;
  // Updates of mirkle itself.
  AppUpdate update;
  // The dialog on screen (its popup id; empty: none). One at a time: another that wants to open
  // waits until this one has closed.
  std::string shownDialog;
  float sidebarW = 220;
  bool notifySupported = false;
  Appearance appearance;

  // Runs a function on the UI thread (from any thread), then redraws.
  std::function<void(std::function<void()>)> post;
  // Draws the window again after the given time, on the UI thread; every time asked for is
  // kept.
  std::function<void(absl::Duration)> redrawAfter;
  // Draws the window again within the given time: for polls that ask on every frame (only the
  // earliest time asked for is kept).
  std::function<void(absl::Duration)> redrawWithin;
  // The clock the statistics' window of days reads (tests set it near a midnight).
  std::function<absl::Time()> now = [] { return absl::Now(); };
  // Starts a short background task that ends when the program does.
  std::function<void(std::function<void(std::stop_token)>)> runTask;

  // Window and application commands, wired by the start-up.
  std::function<void()> hideWindow;
  std::function<void()> minimizeWindow;
  std::function<void()> zoomWindow;
  std::function<void()> quit;
};

// Builds the record from the loaded settings: the start page opens first, the compendium
// filter comes from the stored one, an unchosen stats range means 30 days.
App newApp(const Settings& settings);

// Makes the characters of text from outside (a folder's path, a typed search) drawable.
void coverText(App& a, std::string_view text);

}  // namespace mirkle

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "absl/status/statusor.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "app/app.h"
#include "app/background_tasks.h"
#include "data/data_service.h"
#include "gamelog/scan_service.h"
#include "images/bitmap_store.h"
#include "images/image_cache.h"
#include "platform/desktop.h"
#include "platform/desktop_bus.h"
#include "platform/http_client.h"
#include "platform/single_instance.h"

namespace mirkle {

// What the views give the start-up: the root view, whether an animation is moving, what to
// do with freshly built fonts, and the built-in tables that must parse before anything runs.
struct Views {
  std::function<void(App&)> root;
  std::function<bool()> animating;
  std::function<void(const std::vector<ImFont*>&)> fontsBuilt;
  std::function<absl::Status()> buildTables;
  // Text the views draw besides the catalogue (the font atlas must cover it).
  std::string extraText;
};

// Where the services reach out to, and how long after start they first do so unasked. The
// defaults are the public hosts; tests point them at a server of their own and put the
// unasked work out of their way.
// The release server this build checks for new versions of mirkle (a build setting).
extern const char kReleaseServer[];

struct Endpoints {
  std::string cardDatabase = kCardDatabaseEndpoint;
  std::string art = kArtEndpoint;
  absl::Duration updateCheckAfter = absl::Seconds(3);
  absl::Duration prefetchAfter = absl::Seconds(6);
  std::string releases = kReleaseServer;  // mirkle's own updates; empty: none
  // The clock the statistics read; tests move it near a midnight.
  std::function<absl::Time()> clock = [] { return absl::Now(); };
};

// The atlas entries of the kit's font roles, in role order.
std::vector<platform::FontEntrySpec> mirkleFontEntries();

class Activation;
class MirkleHost;

// What start-up reads off the UI thread while the window opens.
struct StartupRead {
  absl::Status fonts;              // the font set and the first atlas sheet
  std::optional<CardLists> cards;  // none without a data service
  std::optional<DataStatus> status;
};

// The running program: the start-up sequence, the wiring of the window and the system's
// events to `App`, and the run loop.
class Mirkle {
 public:
  // Starts mirkle up to a shown main window. Returns AlreadyExists when another instance was
  // running (it was asked to show its window); any other error is fatal. `asInstance` runs
  // first once this process is the one instance, and only then (settling an update is the
  // instance's alone); its error stops the start and is returned.
  static absl::StatusOr<std::unique_ptr<Mirkle>> start(
      Views views, Endpoints endpoints = {}, const std::function<absl::Status()>& asInstance = {});
  ~Mirkle();

  // Runs until the user quits.
  void run() { desktop_->run(); }

  App& state() { return app_; }
  platform::Desktop& desktop() { return *desktop_; }

 private:
  friend class MirkleHost;
  Mirkle() = default;
  // The start-up's steps, in order.
  // Becomes the one instance, or AlreadyExists once the running one was asked to show itself.
  absl::Status acquireInstance(const std::filesystem::path& dataDir,
                               const std::shared_ptr<Activation>& activation);
  void startServices(const std::filesystem::path& dataDir, const Settings& settings,
                     const Endpoints& endpoints);
  void buildApp(const std::filesystem::path& dataDir, const Settings& settings);
  absl::Status openWindow(const std::filesystem::path& dataDir);
  // On a worker while the window opens; touches only the font atlas and the data service. The
  // fonts are made at `scale`.
  StartupRead readAhead(float scale);
  void applyStartupRead(StartupRead read);
  // Keeps the atlas of `language` in the cache folder between runs.
  void useFontCache(const std::string& language);
  // Connects the services, the window's events and the desktop bus to the app.
  void wire(const Endpoints& endpoints, Activation& activation);
  void applyLocale(const std::string& tag);
  bool handleShortcut(const SDL_Event& ev);
  void beginQuit();
  void connectServices(const Endpoints& endpoints);
  void connectDesktopBus();
  void showWindow();
  // What closing the window does (the user's choice), and hiding it where it can come back.
  void closeWindow();
  void hideWindow();
  // Reads the desktop's scale hints again (all but the portal's) and applies the scale.
  void followDesktopScale();
  // The portal's text scaling and button layout, as read or changed.
  void applyDesktopLook(const platform::DesktopLook& look);
  static platform::TrayMenuLabels trayLabels();

  App app_;
  Views views_;
  std::filesystem::path artDir_;
  std::function<absl::Time()> clock_;
  std::string releases_;
  std::unique_ptr<platform::SingleInstance> instance_;
  // Shared with the desktop; the start-up's worker prepares its first sheet.
  std::shared_ptr<platform::FontAtlas> fonts_;
  std::unique_ptr<platform::Desktop> desktop_;
  // Set with the desktop; the app's operations reach the program through it.
  std::unique_ptr<MirkleHost> host_;
  // The status icon, notifications and the desktop's colour scheme; none without a session bus.
  std::unique_ptr<platform::DesktopBus> bus_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<ImageCache> images_;
  std::unique_ptr<DataService> data_;
  // After the desktop: its worker posts there and is joined before the desktop goes.
  std::unique_ptr<LogScanService> logScan_;
  // Before the cache it reads and the window whose textures it holds.
  std::unique_ptr<BitmapStore> bitmaps_;
  // Last: its tasks use the services above and are joined first.
  BackgroundTasks tasks_;
};

}  // namespace mirkle

#include "app/startup.h"

#include <future>
#include <utility>

#include "absl/synchronization/mutex.h"
#include "app/app_info.h"
#include "app/data_ops.h"
#include "app/match_ops.h"
#include "app/menu_labels.h"
#include "app/pool_ops.h"
#include "app/settings_ops.h"
#include "app/stats_ops.h"
#include "app/update_ops.h"
#include "comps/comps.h"
#include "data/package_files.h"
#include "gamelog/logdir.h"
#include "images/cache_move.h"
#include "locales/catalog.h"
#include "locales/catalog_gen.h"
#include "matches/archive.h"
#include "platform/atomic_file.h"
#include "platform/file_dialogs.h"
#include "platform/gl_texture.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/scale_hints.h"
#include "ui/fonts.h"
#include "ui/item_registry.h"

namespace mirkle {

// The single-instance listener may hear from a second start before the window exists; the
// request is remembered and carried out once the desktop can take posts.
class Activation {
 public:
  // The post runs outside the lock, like every callback a lock holder makes.
  void fire() {
    std::function<void()> post;
    {
      absl::MutexLock lock(&mu_);
      if (!post_) {
        pending_ = true;
        return;
      }
      post = post_;
    }
    post();
  }
  void connect(std::function<void()> post) {
    bool pending = false;
    {
      absl::MutexLock lock(&mu_);
      post_ = post;
      pending = std::exchange(pending_, false);
    }
    if (pending) post();
  }

 private:
  absl::Mutex mu_;
  std::function<void()> post_ ABSL_GUARDED_BY(mu_);
  bool pending_ ABSL_GUARDED_BY(mu_) = false;
};

// The app's host over the running program's desktop, tasks and status icon.
class MirkleHost final : public Host {
 public:
  explicit MirkleHost(Mirkle& m) : m_(m), post_(m.desktop_->poster()) {}
  void post(std::function<void()> fn) override { post_(std::move(fn)); }
  Poster poster() override { return post_; }
  void redrawAfter(absl::Duration delay) override { m_.desktop_->requestFrameAfter(delay); }
  void redrawWithin(absl::Duration delay) override { m_.desktop_->requestFrameWithin(delay); }
  bool runTask(Task task) override {
    m_.tasks_.start(std::move(task));
    return true;
  }
  absl::Time now() override { return m_.clock_(); }
  void closeWindow() override {
    // The road of the window manager's own close button, so that both do the same.
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = SDL_WINDOWEVENT_CLOSE;
    ev.window.windowID = SDL_GetWindowID(m_.desktop_->window().sdl());
    SDL_PushEvent(&ev);
  }
  void hideWindow() override { m_.hideWindow(); }
  void minimizeWindow() override { m_.desktop_->window().minimize(); }
  void zoomWindow() override { m_.desktop_->window().toggleZoom(); }
  bool windowMaximized() override { return m_.desktop_->window().zoomed(); }
  void quit() override { m_.beginQuit(); }
  void setDragAreas(std::vector<platform::Rect> drag,
                    std::vector<platform::Rect> controls) override {
    m_.desktop_->window().setDragAreas(std::move(drag), std::move(controls));
  }
  void applyTheme(const std::string& source) override {
    m_.app_.appearance.themeSource = source;
    m_.desktop_->requestFrame();
  }
  // Between frames: the rest of this frame is drawn in the language its glyphs are for, and the
  // next one with an atlas that holds the new language's.
  void applyLocale(const std::string& tag) override {
    post_([&m = m_, tag] { m.applyLocale(tag); });
  }
  void applyInterfaceScale(float scale) override {
    m_.desktop_->setInterfaceScale(scale);
    ui::setItemRegistryScale(scale);
  }
  void applySystemTitleBar(bool on) override {
    m_.desktop_->window().setSystemDecorations(on);
    m_.desktop_->requestFrame();
  }
  void addGlyphs(const std::vector<char32_t>& codePoints) override {
    m_.fonts_->addCodePoints(codePoints);
  }
  void addInitials(const std::vector<char32_t>& codePoints) override {
    m_.fonts_->addInitials(codePoints);
  }

 private:
  Mirkle& m_;
  const Poster post_;  // shares the desktop's queue, so it outlives the desktop safely
};

const char kReleaseServer[] = MIRKLE_UPDATE_SERVER;

std::vector<platform::FontEntrySpec> mirkleFontEntries() {
  using platform::FontStyle;
  std::vector<platform::FontEntrySpec> e(static_cast<size_t>(ui::FontRole::kCount));
  using platform::FontCoverage;
  auto set = [&](ui::FontRole r, FontStyle s, FontCoverage coverage = FontCoverage::All) {
    e[static_cast<size_t>(r)] = {ui::kFontSizes[static_cast<size_t>(r)], s, coverage};
  };
  set(ui::FontRole::Body, FontStyle::Sans);
  set(ui::FontRole::BodyBold, FontStyle::SansBold);
  set(ui::FontRole::BodyItalic, FontStyle::SansItalic);
  set(ui::FontRole::Small, FontStyle::Sans);
  set(ui::FontRole::Caption, FontStyle::Sans);
  set(ui::FontRole::Tiny, FontStyle::Sans);
  set(ui::FontRole::Heading, FontStyle::SansBold);
  set(ui::FontRole::Title, FontStyle::SansBold);
  set(ui::FontRole::SerifNumber, FontStyle::SerifTitle);
  set(ui::FontRole::PageTitle, FontStyle::SerifTitle);
  set(ui::FontRole::Mono, FontStyle::Mono);
  set(ui::FontRole::MonoCaption, FontStyle::Mono);
  set(ui::FontRole::SerifLarge, FontStyle::SerifTitle);
  set(ui::FontRole::SerifDialog, FontStyle::SerifTitle);
  set(ui::FontRole::SerifSmall, FontStyle::SerifTitle);
  set(ui::FontRole::FigureLarge, FontStyle::MonoBold, FontCoverage::Ascii);
  set(ui::FontRole::FigureBadge, FontStyle::MonoBold, FontCoverage::Ascii);
  set(ui::FontRole::FigureMid, FontStyle::MonoBold, FontCoverage::Ascii);
  set(ui::FontRole::Figure, FontStyle::MonoBold, FontCoverage::Ascii);
  set(ui::FontRole::AvatarLetter, FontStyle::SansBold, FontCoverage::Initials);
  return e;
}

absl::StatusOr<std::unique_ptr<Mirkle>> Mirkle::start(
    Views views, Endpoints endpoints, const std::function<absl::Status()>& asInstance) {
  std::unique_ptr<Mirkle> m(new Mirkle());
  m->views_ = std::move(views);
  SDL_SetHint(SDL_HINT_APP_NAME, kAppName);

  // Built-in tables first: a broken one stops the program before anything is shown.
  if (m->views_.buildTables) {
    if (absl::Status st = m->views_.buildTables(); !st.ok()) return st;
  }
  if (absl::Status st = gamelog::checkLogdirPatterns(); !st.ok()) return st;

  absl::StatusOr<std::filesystem::path> dataDir = userDataDir();
  if (!dataDir.ok()) return dataDir.status();
  auto activation = std::make_shared<Activation>();
  if (absl::Status st = m->acquireInstance(*dataDir, activation); !st.ok()) return st;
  if (asInstance) {
    if (absl::Status st = asInstance(); !st.ok()) return st;
  }

  const Settings settings = loadSettings(*dataDir / "settings.json");
  m->startServices(*dataDir, settings, endpoints);
  m->buildApp(*dataDir, settings);
  // The package and the fonts are read while the window opens: neither waits for the other.
  // At the scale the window will most likely open at: its sheet, kept from an earlier run, is then
  // the first frame's.
  std::future<StartupRead> ahead = std::async(
      std::launch::async,
      [self = m.get(), scale = interfaceScaleOf(m->app_)] { return self->readAhead(scale); });
  const absl::Status window = m->openWindow(*dataDir);
  StartupRead read = ahead.get();
  if (!window.ok()) return window;
  if (!read.fonts.ok()) return read.fonts;
  m->applyStartupRead(std::move(read));
  m->wire(endpoints, *activation);
  return m;
}

absl::Status Mirkle::acquireInstance(const std::filesystem::path& dataDir,
                                     const std::shared_ptr<Activation>& activation) {
  // The instance lock keeps a second mirkle from writing the same files. It lives in the data
  // folder it guards, so every start over that folder meets it, whatever its environment says
  // (a session without XDG_RUNTIME_DIR beside the desktop's, `sudo -u`).
  absl::StatusOr<std::unique_ptr<platform::SingleInstance>> inst =
      platform::SingleInstance::acquire(dataDir, [activation] { activation->fire(); });
  if (absl::IsAlreadyExists(inst.status())) return inst.status();
  if (inst.ok()) {
    instance_ = std::move(*inst);
  } else {
    logf("single instance: {}", inst.status());
  }
  // Writes an earlier run was cut short in; swept only by the instance, so none is in progress.
  if (instance_) removeWriteTemporaries(dataDir);
  return absl::OkStatus();
}

void Mirkle::startServices(const std::filesystem::path& dataDir, const Settings& settings,
                           const Endpoints& endpoints) {
  // The card package over the data directory, legacy files migrated first.
  const std::filesystem::path packageDir = dataDir / "data";
  migrateLegacyDataDir(packageDir);
  http_ = std::make_unique<CurlHttpClient>(kUserAgent);
  // The art cache first: its one-time clean-up of untrimmed art reads the game locale. It lives
  // in the user's cache directory; older versions kept it with the data.
  artDir_ = dataDir / "cache" / "img";
  if (absl::StatusOr<std::filesystem::path> cacheDir = userCacheDir(); cacheDir.ok()) {
    artDir_ = moveArtCache(artDir_, *cacheDir / "img");
  } else {
    logf("cache directory: {}", cacheDir.status());
  }
  images_ = std::make_unique<ImageCache>(artDir_, packageDir, *http_, endpoints.art);
  images_->setHsLocale(&hsLocale);
  data_ = std::make_unique<DataService>(packageDir, &hsLocale, *http_, endpoints.cardDatabase);
  // Disabled until the stored consent says otherwise (see connectServices).
  LogScanHooks scanHooks = defaultLogScanHooks();
  scanHooks.statePath = dataDir / "logScan.json";
  logScan_ = std::make_unique<LogScanService>(settings.LogScanDir, std::move(scanHooks));
  clock_ = endpoints.clock;
  releases_ = endpoints.releases;
}

void Mirkle::buildApp(const std::filesystem::path& dataDir, const Settings& settings) {
  App& a = app_;
  a = newApp(settings);
  a.data = data_.get();
  a.images = images_.get();
  a.http = http_.get();
  a.logScan = logScan_.get();
  std::error_code ec;
  a.update.config = {
      .server = releases_,
      .publicKey = releases_.empty() ? "" : MIRKLE_UPDATE_PUBLIC_KEY,
      .runningVersion = kAppVersion,
      .installRoot = installRootOf(std::filesystem::read_symlink("/proc/self/exe", ec)),
      .workDir = artDir_.parent_path() / "update",
      .statePath = dataDir / "updateState.json",
  };
  a.settingsPath = dataDir / "settings.json";
  a.importedPath = dataDir / "importedMatches.json";
  openArchive(a);
  a.appearance.themeSource = settings.Theme;
  a.appearance.scaleHints = platform::readScaleHints();
  locales::setCurrentLanguage(
      locales::resolveInterfaceLanguage(settings.Language, locales::systemPreferredLanguages()));
  fonts_ = std::make_shared<platform::FontAtlas>(mirkleFontEntries());
  useFontCache(locales::currentLanguage());
}

void Mirkle::useFontCache(const std::string& language) {
  // One sheet a language kept between runs: each has its own CJK shapes and texts.
  absl::StatusOr<std::filesystem::path> cache = userCacheDir();
  if (cache.ok()) fonts_->setCacheFile(*cache / "fonts" / ("atlas-" + language + ".bin"));
}

absl::Status Mirkle::openWindow(const std::filesystem::path& dataDir) {
  platform::DesktopOptions options;
  options.window.title = kAppName;
  options.window.stateFile = dataDir / "windowState.json";
  options.window.contentScale = interfaceScaleOf(app_);
  options.window.systemDecorations = app_.settings.SystemTitleBar;
  options.fontAtlas = fonts_;
  absl::StatusOr<std::unique_ptr<platform::Desktop>> desktop = platform::Desktop::create(options);
  if (!desktop.ok()) return desktop.status();
  desktop_ = std::move(*desktop);
  platform::Desktop& d = *desktop_;
  // From here on the app's operations reach the window and the run loop.
  host_ = std::make_unique<MirkleHost>(*this);
  app_.host = host_.get();
  // Now that SDL has chosen its video driver, the hints are what it draws on.
  followDesktopScale();
  bitmaps_ =
      std::make_unique<BitmapStore>(*images_, [](const RgbaImage& image) -> absl::StatusOr<Bitmap> {
        absl::StatusOr<uintptr_t> texture =
            platform::createRgbaTexture(image.pixels.data(), image.width, image.height);
        if (!texture.ok()) return texture.status();
        return Bitmap{.texture = *texture, .width = image.width, .height = image.height};
      });
  app_.bitmaps = bitmaps_.get();
  app_.dialogs = platform::systemFileDialogs();
  app_.dialogParent = d.window().dialogParentHandle();
  return absl::OkStatus();
}

StartupRead Mirkle::readAhead(float scale) {
  StartupRead read;
  const std::string language = locales::currentLanguage();
  platform::FontAtlas& fonts = *fonts_;
  absl::StatusOr<platform::FontSet> set = platform::resolveFontSet(language);
  if (!set.ok()) {
    read.fonts = set.status();
    return read;
  }
  fonts.setFontSet(*set);
  fonts.addCodePoints(locales::catalogueCodePoints(language));
  fonts.addText(views_.extraText);
  fonts.addCodePoints(compTextCodePoints(language));
  if (data_) {
    DataService::PackageRead package = data_->readPackage();
    read.status = std::move(package.status);
    read.cards = makeCardLists(std::move(package.pool), std::move(package.spells),
                               std::move(package.heroes), std::move(package.archive),
                               std::move(package.boardMinions), std::move(package.boardTribes));
    fonts.addCodePoints(cardDataCodePoints(*read.cards));
  }
  // The sheet and ImGui's fonts from it; the first frame makes them again only when the window's
  // pixel ratio or the desktop's portal says otherwise.
  read.fonts = fonts.build(fonts.imguiAtlas(), scale).status();
  return read;
}

void Mirkle::applyStartupRead(StartupRead read) {
  // From here on on the UI thread, where a cache write would hold up a frame.
  fonts_->setSaveRunner([this](std::function<void()> save) {
    tasks_.start([save = std::move(save)](const std::stop_token&) { save(); });
  });
  if (read.cards) installPool(app_, *std::move(read.cards));
  storeDataStatus(app_, read.status.value_or(DataStatus{}));
}

void Mirkle::wire(const Endpoints& endpoints, Activation& activation) {
  connectServices(endpoints);
  platform::Desktop& d = *desktop_;
  d.rootView = [this] { views_.root(app_); };
  d.wantsFrame = views_.animating;
  d.onFontsBuilt = views_.fontsBuilt;
  // Art loads once the first frame is on screen: its loaders would share the two cores with it.
  d.afterFirstFrame = [this] {
    bitmaps_->setUpdate(desktop_->poster(),
                        [this](absl::Duration delay) { desktop_->requestFrameAfter(delay); });
    desktop_->requestFrame();
  };
  d.onEvent = [this](const SDL_Event& ev) { return handleShortcut(ev); };
  // Closing keeps mirkle running until the user quits, unless they chose otherwise.
  // As on every desktop, a double click on the title band maximises the window or restores it.
  d.onTitleDoubleClick = [this] { host_->zoomWindow(); };
  d.onCloseRequest = [this] {
    if (!app_.quitting) closeWindow();
  };
  activation.connect([post = d.poster(), this] { post([this] { showWindow(); }); });
  connectDesktopBus();
}

void Mirkle::showWindow() {
  desktop_->window().show();
  desktop_->requestFrame();
}

void Mirkle::connectDesktopBus() {
  // Every callback comes on the bus's own thread: each is posted to the UI thread.
  auto post = desktop_->poster();
  platform::DesktopBusOptions options{
      .onShow = [post, self = this] { post([self] { self->showWindow(); }); },
      .onCheckUpdates =
          [post, self = this] {
            post([self] {
              self->showWindow();
              startAppUpdateCheck(self->app_, true);
            });
          },
      .onQuit = [post, self = this] { post([self] { self->beginQuit(); }); },
      .onColorScheme =
          [post, self = this](std::optional<bool> dark) {
            post([self, dark] {
              self->app_.appearance.systemDark = dark.value_or(false);
              self->desktop_->requestFrame();
            });
          },
      .onDesktopLook =
          [post, self = this](platform::DesktopLook look) {
            post([self, look] {
              self->applyDesktopLook(look);
              self->desktop_->requestFrame();
            });
          },
      .labels = trayLabels(),
      .iconName = kAppId,
      // A tree unpacked in one's home keeps its icon inside; the desktop's theme lacks it.
      .iconThemePath = (app_.update.config.installRoot / "share" / "icons").string(),
  };
  absl::StatusOr<std::unique_ptr<platform::DesktopBus>> bus =
      platform::DesktopBus::start(std::move(options));
  if (!bus.ok()) {
    // No session bus (a bare X server): no status icon, no notifications, no stated theme.
    logf("session bus: {}", bus.status());
    return;
  }
  bus_ = std::move(*bus);
  app_.appearance.systemDark = bus_->colorScheme().value_or(false);
  applyDesktopLook(bus_->desktopLook());
  app_.notifySupported = bus_->notificationsAvailable();
}

void Mirkle::followDesktopScale() {
  // The portal's factor is the bus's to read; the rest is read again.
  const std::optional<double> text = app_.appearance.scaleHints.textScalingFactor;
  app_.appearance.scaleHints = platform::readScaleHints();
  app_.appearance.scaleHints.textScalingFactor = text;
  applyDesktopScale(app_);
}

void Mirkle::applyDesktopLook(const platform::DesktopLook& look) {
  app_.appearance.scaleHints.textScalingFactor = look.textScalingFactor;
  app_.appearance.buttonLayout = look.buttonLayout;
  applyDesktopScale(app_);
}

platform::TrayMenuLabels Mirkle::trayLabels() {
  const MenuLabels& l = currentMenuLabels();
  return {.show = l.show, .checkUpdates = l.checkUpdates, .quit = l.quit};
}

void Mirkle::closeWindow() {
  if (app_.settings.CloseAction == "quit") {
    beginQuit();
  } else {
    hideWindow();
  }
}

void Mirkle::hideWindow() {
  // Hidden without a status icon, the window would leave a running program and no way back
  // (GNOME without extensions, many tiling desktops): there it goes to the task bar instead.
  if (bus_ && bus_->statusItemShown()) {
    desktop_->window().hide();
  } else {
    desktop_->window().minimize();
  }
}

Mirkle::~Mirkle() {
  // The services go next, and some wait for their threads: the prefetch is called off first,
  // so that nothing waits on its fetches.
  if (images_) images_->cancelPrefetch();
}

void Mirkle::connectServices(const Endpoints& endpoints) {
  // A new package was written (on the download worker): read it, and make sure the shown
  // language has its package too.
  data_->setOnPoolReady([post = desktop_->poster(), self = this] {
    // The new package's art, in the background; started first so that the pages see it run.
    if (absl::StatusOr<ImageStatus> st = self->images_->prefetchPool(); !st.ok()) {
      logf("art prefetch did not start: {}", st.status());
    }
    post([self] {
      // Art the host lacked may come with the new package.
      if (self->app_.bitmaps != nullptr) self->app_.bitmaps->forgetMissing();
      refreshPool(self->app_);
      refreshDataStatus(self->app_);
      refreshImageStatus(self->app_);
      refreshStats(self->app_);
      ensureLocalePackage(self->app_);
    });
  });
  // A finished match (on the scan worker) joins the list on the UI thread.
  logScan_->OnMatch = [post = desktop_->poster(), self = this](const Match& match) {
    post([self, match] { applyScannedMatch(self->app_, match); });
  };
  // The stats and data pages read the service's state as they draw: a change of it (game found
  // or lost, a match recorded) draws them again without waiting for an input.
  logScan_->OnChange = [post = desktop_->poster(), self = this] {
    post([self] { coverText(self->app_, self->logScan_->snapshot().dir); });
  };
  logScan_->setEnabled(app_.settings.LogScanConsent.value_or(false));
  logScan_->start();
  refreshStats(app_);
  // Art missing from the cache is fetched once start-up has settled; without a package there
  // is nothing to fetch, which is no error worth a word.
  tasks_.start([self = this, after = endpoints.prefetchAfter](const std::stop_token& stop) {
    if (!BackgroundTasks::sleepFor(stop, after)) return;
    if (self->images_->prefetchPool().ok())
      self->host_->post([self] { refreshImageStatus(self->app_); });
  });
  useAutoUpdate(app_);
  // A quiet look for a newer card list, a few seconds after start.
  // Its outcome reaches the pages at once: the badge and banner must not wait for an input.
  tasks_.start([self = this, after = endpoints.updateCheckAfter](const std::stop_token& stop) {
    if (!BackgroundTasks::sleepFor(stop, after)) return;
    absl::StatusOr<DataStatus> st = self->data_->checkUpdate(stop);
    if (stop.stop_requested()) return;
    if (!st.ok()) logf("card data update check failed: {}", st.status());
    self->host_->post([self] { refreshDataStatus(self->app_); });
  });
}

void Mirkle::beginQuit() {
  app_.quitting = true;
  // The user is done with the window: it goes at once, whatever the clean-up still waits for.
  desktop_->window().hide();
  desktop_->quit();
}

void Mirkle::applyLocale(const std::string& tag) {
  std::string shown = locales::resolveInterfaceLanguage(tag, locales::systemPreferredLanguages());
  if (shown == locales::currentLanguage()) return;
  locales::setCurrentLanguage(shown);
  if (bus_) {
    if (absl::Status st = bus_->setMenuLabels(trayLabels()); !st.ok()) logf("status icon: {}", st);
  }
  // Chinese and Japanese share code points but not glyph shapes; each language's texts join the
  // atlas when it is first shown.
  if (absl::StatusOr<platform::FontSet> fonts = platform::resolveFontSet(shown); fonts.ok()) {
    fonts_->setFontSet(*fonts);
  } else {
    logf("fonts: {}", fonts.status());
  }
  useFontCache(shown);
  fonts_->addCodePoints(locales::catalogueCodePoints(shown));
  fonts_->addCodePoints(compTextCodePoints(shown));
  // Card names follow the language's package, which may not exist yet.
  host_->post([self = this] {
    refreshPool(self->app_);
    refreshDataStatus(self->app_);
    refreshStats(self->app_);
    ensureLocalePackage(self->app_);
  });
  desktop_->requestFrame();
}

bool Mirkle::handleShortcut(const SDL_Event& ev) {
  if (ev.type == SDL_QUIT) {
    beginQuit();
    return true;
  }
  // Xft.dpi is changed by xrdb and the settings daemons without a word to the programs: it is
  // looked at again whenever the window comes back to the user.
  if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
    followDesktopScale();
    return false;
  }
  if (ev.type == SDL_KEYDOWN && !ev.key.repeat &&
      (ev.key.keysym.sym == SDLK_F10 || ev.key.keysym.sym == SDLK_APPLICATION ||
       ev.key.keysym.sym == SDLK_MENU)) {
    app_.shell.appMenuRequested = true;
    return true;
  }
  if (ev.type != SDL_KEYDOWN || !(ev.key.keysym.mod & KMOD_CTRL)) return false;
  switch (ev.key.keysym.sym) {
    case SDLK_q:
      beginQuit();
      return true;
    case SDLK_w:
      closeWindow();
      return true;
    case SDLK_m:
      host_->minimizeWindow();
      return true;
    // The interface size, as browsers and desktop programs take these keys.
    case SDLK_EQUALS:
    case SDLK_PLUS:
    case SDLK_KP_PLUS:
      stepInterfaceSize(app_, 1);
      return true;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
      stepInterfaceSize(app_, -1);
      return true;
    case SDLK_0:
    case SDLK_KP_0:
      setInterfaceSize(app_, platform::kInterfaceSizeDefault);
      return true;
    default:
      return false;
  }
}

}  // namespace mirkle

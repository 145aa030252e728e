#include "gamelog/scan_service.h"

#include <utility>

#include "gamelog/log_increment.h"
#include "gamelog/log_start.h"
#include "gamelog/logdir.h"
#include "matches/records.h"

namespace mirkle {
namespace {

constexpr absl::Duration kStateSaveEvery = absl::Minutes(5);

}  // namespace

LogScanHooks defaultLogScanHooks() {
  return {
      .discover = [] { return gamelog::discoverHearthstoneDirs(); },
      .ensureConfig =
          [](const std::filesystem::path& folder) {
            return gamelog::ensureLogConfig(folder, gamelog::currentUserPlaces());
          },
      .ensureClientConfig =
          [](const std::filesystem::path& dir) { gamelog::ensureClientConfig(dir); },
  };
}

LogScanService::LogScanService(std::string customDir, LogScanHooks hooks)
    : hooks_(std::move(hooks)), customDir_(std::move(customDir)) {
  // A missing or damaged file: the scan starts from the logs' beginning, as on a first run.
  if (!hooks_.statePath.empty()) {
    if (auto kept = gamelog::loadLogScanState(hooks_.statePath); kept.ok()) {
      pending_ = kept->pending;
      kept_ = *std::move(kept);
    }
  }
}

LogScanService::~LogScanService() {
  stop_.store(true);
  {
    std::lock_guard l(kickMu_);
    ending_ = true;
  }
  kickCv_.notify_one();
  if (worker_.joinable()) worker_.join();
  // Matches stored since the last save: the next run need not hand them over again.
  gamelog::LogScanState state;
  {
    std::lock_guard l(mu_);
    if (!pendingChanged_ || hooks_.statePath.empty()) return;
    state = stateToSaveLocked();
  }
  gamelog::saveLogScanState(hooks_.statePath, state).IgnoreError();
}

gamelog::LogScanState LogScanService::stateToSaveLocked() const {
  gamelog::LogScanState out = kept_ ? *kept_ : saved_;
  out.pending = pending_;
  return out;
}

void LogScanService::setEnabled(bool on) {
  std::lock_guard l(mu_);
  enabled_ = on;
}

void LogScanService::setCustomDir(std::string dir) {
  {
    std::lock_guard l(mu_);
    customDir_ = std::move(dir);
    dir_.clear();
    powerPath_.clear();
    screenPath_.clear();
    powerAt_ = {};
    screenAt_ = {};
    parser_.reset();
    ++resets_;
  }
  kick();
}

void LogScanService::kick() {
  {
    std::lock_guard l(kickMu_);
    kicked_ = true;
  }
  kickCv_.notify_one();
}

void LogScanService::matchStored(const Match& match) {
  const MatchKey key = keyOf(match);
  std::lock_guard l(mu_);
  const size_t before = pending_.size();
  std::erase_if(pending_, [&key](const Match& m) { return keyOf(m) == key; });
  if (pending_.size() == before) return;
  pendingChanged_ = true;
  // The worker writes the shorter list; the UI thread that calls this does not wait on a disk.
  kick();
}

void LogScanService::start() {
  std::lock_guard l(mu_);
  if (started_) return;
  started_ = true;
  worker_ = std::thread([this] { run(); });
}

LogScanStatus LogScanService::snapshot() {
  std::lock_guard l(mu_);
  return {
      .state = dir_.empty() ? kScanNotFound : kScanWatching,
      .dir = dir_.string(),
      .custom = !customDir_.empty(),
      .lastMatch = lastMatch_,
      .scannedAt = scannedAt_,
  };
}

void LogScanService::run() {
  do {
    scanOnce();
  } while (waitForTick());
}

bool LogScanService::waitForTick() {
  std::unique_lock l(kickMu_);
  kickCv_.wait_for(l, absl::ToChronoMilliseconds(hooks_.interval),
                   [this] { return kicked_ || ending_; });
  kicked_ = false;
  return !ending_;
}

std::filesystem::path LogScanService::chooseFolder(const std::string& customDir) const {
  if (!customDir.empty() && gamelog::validLogScanDir(customDir)) return customDir;
  if (!hooks_.discover) return {};
  for (const auto& candidate : hooks_.discover()) {
    if (!gamelog::resolveLogsDir(candidate).empty()) return candidate;
  }
  return {};
}

std::filesystem::path LogScanService::logsFolder() {
  std::string customDir;
  {
    std::lock_guard l(mu_);
    customDir = customDir_;
  }
  const std::filesystem::path folder = chooseFolder(customDir);
  return folder.empty() ? folder : gamelog::resolveLogsDir(folder);
}

LogScanService::FolderFiles LogScanService::filesOf(const std::filesystem::path& folder) const {
  std::filesystem::path logs = gamelog::resolveLogsDir(folder);
  FolderFiles found{.folder = folder,
                    .power = gamelog::newestLogFile(logs, "Power"),
                    .screen = gamelog::newestLogFile(logs, "LoadingScreen")};
  found.powerId = gamelog::fileIdentity(found.power);
  found.screenId = gamelog::fileIdentity(found.screen);
  return found;
}

void LogScanService::useFiles(const FolderFiles& found) {
  if (found.folder != dir_) {
    dir_ = found.folder;
    powerPath_.clear();
    screenPath_.clear();
    powerAt_ = {};
    screenAt_ = {};
    parser_.reset();
  }
  if (found.power != powerPath_) {
    // A new Power.log is a new session of the game: a fresh parser reads it from the start.
    powerPath_ = found.power;
    powerAt_ = {};
    caughtUp_ = false;
    parser_ = std::make_shared<GameLogParser>(newGameLogParser(hooks_.now, hooks_.zone));
    // The backlog's dates come from the launch folder's name where there is one.
    parser_->setLaunch(found.launch);
    // The same file as when the previous run stopped: continue from there with its dates.
    auto same = [](const gamelog::ScannedFile& kept, const std::filesystem::path& path,
                   const std::optional<gamelog::LogPosition>& id) {
      return !path.empty() && kept.path == path.string() && id && id->device == kept.at.device &&
             id->inode == kept.at.inode;
    };
    if (kept_ && same(kept_->power, found.power, found.powerId)) {
      powerAt_ = kept_->power.at;
      LogClock screenClock;
      if (same(kept_->screen, found.screen, found.screenId)) {
        screenPath_ = found.screen;
        screenAt_ = kept_->screen.at;
        screenClock = kept_->screen.clock;
      }
      parser_->restoreClocks(kept_->power.clock, screenClock);
      saved_ = *kept_;
    }
    kept_.reset();
  }
  if (found.screen != screenPath_) {
    screenPath_ = found.screen;
    screenAt_ = {};
  }
}

void LogScanService::scanOnce() {
  // What the previous run read but never heard was stored: handed over first, consent or not,
  // as they were recorded with it.
  std::vector<Match> kept;
  {
    std::lock_guard l(mu_);
    if (!keptHandedOver_) kept = pending_;
    keptHandedOver_ = true;
  }
  for (const Match& m : kept) {
    if (OnMatch) OnMatch(m);
  }

  std::string customDir;
  std::filesystem::path configDir;
  uint64_t resets = 0;
  std::filesystem::path knownPower;
  std::filesystem::path dirBefore;
  {
    std::lock_guard l(mu_);
    if (!enabled_) return;
    dirBefore = dir_;
    customDir = customDir_;
    knownPower = powerPath_;
    configDir = configDir_;
    resets = resets_;
  }

  // The disk and the hooks, outside the lock.
  const std::filesystem::path folder = chooseFolder(customDir);
  if (!folder.empty() && folder != configDir) {
    // The game's logging is switched on once per folder.
    const std::filesystem::path installDir = gamelog::installationDirOf(folder);
    if (hooks_.ensureConfig) hooks_.ensureConfig(installDir);
    if (hooks_.ensureClientConfig) hooks_.ensureClientConfig(installDir);
  }
  FolderFiles found = folder.empty() ? FolderFiles{} : filesOf(folder);
  // A backlog's dates: its launch folder's name, or its last write counted back.
  if (!found.power.empty() && found.power != knownPower) {
    found.launch = gamelog::logStart(found.power, hooks_.zone);
  }

  std::shared_ptr<GameLogParser> parser;
  std::filesystem::path powerPath, screenPath;
  gamelog::LogPosition powerAt, screenAt;
  bool caughtUp = false;
  {
    std::lock_guard l(mu_);
    if (!folder.empty()) configDir_ = folder;
    // A reset while the folder was being looked for: its wake-up scans again at once.
    if (resets != resets_) return;
    if (folder.empty()) {
      dir_.clear();
    } else {
      useFiles(found);
      parser = parser_;
      powerPath = powerPath_;
      screenPath = screenPath_;
      powerAt = powerAt_;
      screenAt = screenAt_;
      caughtUp = caughtUp_;
    }
  }
  // The game found, lost or found elsewhere: whoever shows the state hears of it at once.
  const bool moved = folder != dirBefore;
  if (folder.empty()) {
    if (moved && OnChange) OnChange();
    return;
  }

  std::vector<Match> matches;
  bool readAll = false;
  if (!powerPath.empty() && parser) {
    parser->setLive(caughtUp);
    // A file that cannot be read now is tried again at the next scan, silently.
    auto feedPower = [&](std::string_view line) { parser->feedPower(line); };
    readAll = gamelog::readLogIncrement(powerPath, powerAt, feedPower, &stop_).ok() &&
              !stop_.load(std::memory_order_relaxed);
    if (!screenPath.empty()) {
      auto feedScreen = [&](std::string_view line) { parser->feedScreen(line); };
      gamelog::readLogIncrement(screenPath, screenAt, feedScreen, &stop_).IgnoreError();
    }
    matches = parser->take();
  }

  // No game running: the place to continue from after a restart.
  std::optional<gamelog::LogScanState> resumable;
  if (parser && !parser->inGame()) {
    resumable = gamelog::LogScanState{
        .power = {.path = powerPath.string(), .at = powerAt, .clock = parser->powerClock()},
        .screen = {.path = screenPath.string(), .at = screenAt, .clock = parser->screenClock()}};
  }

  const absl::Time now = hooks_.now();
  bool save = false;
  gamelog::LogScanState toSave;
  {
    std::lock_guard l(mu_);
    if (!matches.empty()) {
      pending_.insert(pending_.end(), matches.begin(), matches.end());
      pendingChanged_ = true;
    }
    // A reset requested while this scan was reading stands: the next scan starts over
    // instead of continuing from this one's offsets.
    if (resets == resets_ && powerPath == powerPath_ && parser == parser_) {
      powerAt_ = powerAt;
      if (screenPath == screenPath_) screenAt_ = screenAt;
      if (readAll) caughtUp_ = true;
      // Written when a game has ended, else at most every few minutes: the client writes to
      // its logs in the menu too, and the disk need not hear of every line.
      if (resumable && !gamelog::samePosition(*resumable, saved_) &&
          (!matches.empty() || now - savedAt_ >= kStateSaveEvery)) {
        saved_ = *resumable;
        savedAt_ = now;
        save = true;
      }
    }
    // The matches go into the file before anyone hears of them.
    if (pendingChanged_) save = true;
    if (save) {
      toSave = stateToSaveLocked();
      pendingChanged_ = false;
    }
    scannedAt_ = now;
    if (!matches.empty()) lastMatch_ = now;
  }

  // A position that cannot be saved only costs a longer read at the next start, which finds
  // the same matches again; the pending ones are tried again at the next scan.
  if (save && !hooks_.statePath.empty() &&
      !gamelog::saveLogScanState(hooks_.statePath, toSave).ok()) {
    std::lock_guard l(mu_);
    pendingChanged_ = true;
  }
  for (const Match& m : matches) {
    if (OnMatch) OnMatch(m);
  }
  if ((moved || !matches.empty()) && OnChange) OnChange();
}

}  // namespace mirkle

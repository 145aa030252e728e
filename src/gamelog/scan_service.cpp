#include "gamelog/scan_service.h"

#include <utility>

#include "gamelog/log_increment.h"
#include "gamelog/log_start.h"
#include "gamelog/logdir.h"
#include "matches/records.h"

namespace mirkle {
namespace {

constexpr absl::Duration kStateSaveEvery = absl::Minutes(5);
// A game whose log has not grown for this long is not being played now (a client closed in
// the middle of a game leaves one behind): a turn writes to the log well within it.
constexpr absl::Duration kLiveGameQuiet = absl::Minutes(3);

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
    following_ = playing_ = false;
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
      .inGame = playing_,
  };
}

void LogScanService::run() {
  watch_ = std::make_unique<FileWatch>([this] {
    {
      std::lock_guard l(kickMu_);
      grown_ = true;
    }
    kickCv_.notify_one();
  });
  bool lookAtDisk = true;
  do {
    scan(lookAtDisk);
    followLiveGame();
  } while (waitForTick(&lookAtDisk));
  watch_.reset();
}

void LogScanService::followLiveGame() {
  std::filesystem::path followed;
  {
    std::lock_guard l(mu_);
    if (following_) followed = powerPath_;
  }
  // An empty path, or one that cannot be watched, leaves nothing watched; a log that cannot be
  // watched is read on the one-second timer instead.
  watching_ = watch_->watch(followed) && !followed.empty();
}

bool LogScanService::waitForTick(bool* lookAtDisk) {
  bool following = false;
  {
    std::lock_guard l(mu_);
    following = following_;
  }
  const auto interval = absl::ToChronoMilliseconds(hooks_.interval);
  const auto wait = following && !watching_
                        ? std::min(interval, absl::ToChronoMilliseconds(kLiveGamePoll))
                        : interval;
  std::unique_lock l(kickMu_);
  kickCv_.wait_for(l, wait, [this] { return kicked_ || grown_ || ending_; });
  // A game's growth reads on in the files in use; the folder is looked for again when asked
  // or once the interval has passed.
  *lookAtDisk = kicked_ || std::chrono::steady_clock::now() - lookedAt_ >= interval;
  kicked_ = false;
  grown_ = false;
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

void LogScanService::scan(bool lookAtDisk) {
  handOverKept();
  std::optional<ScanCursor> cursor = planScan(lookAtDisk);
  if (!cursor) return;
  ScanRead read = readLogs(*cursor);
  commitScan(*cursor, std::move(read));
}

void LogScanService::handOverKept() {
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
}

void LogScanService::takeFilesLocked(ScanCursor& c) const {
  c.parser = parser_;
  c.powerPath = powerPath_;
  c.screenPath = screenPath_;
  c.powerAt = powerAt_;
  c.screenAt = screenAt_;
  c.caughtUp = caughtUp_;
}

std::optional<LogScanService::ScanCursor> LogScanService::planScan(bool lookAtDisk) {
  ScanCursor c;
  std::string customDir;
  std::filesystem::path configDir;
  std::filesystem::path knownPower;
  std::filesystem::path dirBefore;
  {
    std::lock_guard l(mu_);
    if (!enabled_) return std::nullopt;
    c.resets = resets_;
    if (!lookAtDisk && !dir_.empty() && !powerPath_.empty() && parser_) {
      // Reading on in the files in use: nothing on disk to look at.
      c.folder = dir_;
      takeFilesLocked(c);
      return c;
    }
    dirBefore = dir_;
    customDir = customDir_;
    knownPower = powerPath_;
    configDir = configDir_;
  }
  lookedAt_ = std::chrono::steady_clock::now();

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

  {
    std::lock_guard l(mu_);
    if (!folder.empty()) configDir_ = folder;
    // A reset while the folder was being looked for: its wake-up scans again at once.
    if (c.resets != resets_) return std::nullopt;
    if (folder.empty()) {
      dir_.clear();
      following_ = playing_ = false;
    } else {
      useFiles(found);
      takeFilesLocked(c);
    }
  }
  c.folder = folder;
  // The game found, lost or found elsewhere: whoever shows the state hears of it at once.
  c.moved = folder != dirBefore;
  if (folder.empty()) {
    if (c.moved && OnChange) OnChange();
    return std::nullopt;
  }
  return c;
}

LogScanService::ScanRead LogScanService::readLogs(ScanCursor& c) {
  ScanRead out;
  if (c.powerPath.empty() || !c.parser) return out;
  c.parser->setLive(c.caughtUp);
  // A file that cannot be read now is tried again at the next scan, silently.
  auto feedPower = [&](std::string_view line) { c.parser->feedPower(line); };
  out.readAll = gamelog::readLogIncrement(c.powerPath, c.powerAt, feedPower, &stop_).ok() &&
                !stop_.load(std::memory_order_relaxed);
  if (!c.screenPath.empty()) {
    auto feedScreen = [&](std::string_view line) { c.parser->feedScreen(line); };
    gamelog::readLogIncrement(c.screenPath, c.screenAt, feedScreen, &stop_).IgnoreError();
  }
  out.matches = c.parser->take();
  if (!c.parser->inGame()) {
    out.resumable = gamelog::LogScanState{
        .power = {.path = c.powerPath.string(), .at = c.powerAt, .clock = c.parser->powerClock()},
        .screen = {
            .path = c.screenPath.string(), .at = c.screenAt, .clock = c.parser->screenClock()}};
  }
  return out;
}

void LogScanService::commitScan(const ScanCursor& c, ScanRead read) {
  const std::vector<Match>& matches = read.matches;
  const absl::Time now = hooks_.now();
  bool save = false;
  bool playingChanged = false;
  gamelog::LogScanState toSave;
  {
    std::lock_guard l(mu_);
    if (!matches.empty()) {
      pending_.insert(pending_.end(), matches.begin(), matches.end());
      pendingChanged_ = true;
    }
    // A reset requested while this scan was reading stands: the next scan starts over
    // instead of continuing from this one's offsets.
    if (c.resets == resets_ && c.powerPath == powerPath_ && c.parser == parser_) {
      // Growth of a log already read to its end is the game writing now.
      if (c.caughtUp && c.powerAt.offset > powerAt_.offset) powerGrewAt_ = now;
      powerAt_ = c.powerAt;
      if (c.screenPath == screenPath_) screenAt_ = c.screenAt;
      if (read.readAll) caughtUp_ = true;
      // Written when a game has ended, else at most every few minutes: the client writes to
      // its logs in the menu too, and the disk need not hear of every line.
      if (read.resumable && !gamelog::samePosition(*read.resumable, saved_) &&
          (!matches.empty() || now - savedAt_ >= kStateSaveEvery)) {
        saved_ = *read.resumable;
        savedAt_ = now;
        save = true;
      }
      // The game at the end of a log read to its end is followed as it is written; it is being
      // played while the log grows.
      following_ = caughtUp_ && parser_ && parser_->inGame();
      const bool playing = following_ && now - powerGrewAt_ < kLiveGameQuiet;
      playingChanged = playing != playing_;
      playing_ = playing;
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
  if ((c.moved || playingChanged || !matches.empty()) && OnChange) OnChange();
}

}  // namespace mirkle

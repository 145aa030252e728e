#pragma once

// Tails the game's logs in the background: every 10 seconds, or at once when woken, finds the
// installation folder, makes sure the game writes its logs, feeds what was appended to the
// newest Power.log and LoadingScreen.log to a parser and hands every finished match to
// OnMatch. While a game is being played it follows Power.log as it grows (inotify, else a read
// every second). It does nothing while scanning is disabled (the user has not consented).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "gamelog/log_increment.h"
#include "gamelog/parser.h"
#include "gamelog/scan_state.h"
#include "platform/file_watch.h"

namespace mirkle {

inline constexpr char kScanWatching[] = "watching";
inline constexpr char kScanNotFound[] = "notfound";

inline constexpr absl::Duration kLogScanInterval = absl::Seconds(10);
// How often a game being played is read where its log's writes cannot be watched.
inline constexpr absl::Duration kLiveGamePoll = absl::Seconds(1);

struct LogScanStatus {
  std::string state = kScanNotFound;         // "watching" while a folder is in use
  std::string dir;                           // the installation folder in use
  bool custom = false;                       // a folder chosen by the user is set
  absl::Time lastMatch = absl::UnixEpoch();  // epoch: never
  absl::Time scannedAt = absl::UnixEpoch();  // epoch: never
  bool inGame = false;                       // a game is being played now
  bool operator==(const LogScanStatus&) const = default;
};

// What the service reaches out to; tests replace the file-system hooks and the clock.
struct LogScanHooks {
  std::function<std::vector<std::filesystem::path>()> discover;
  // Turns on the logging of the game installed in the folder (its log.config).
  std::function<bool(const std::filesystem::path& folder)> ensureConfig;
  std::function<void(const std::filesystem::path&)> ensureClientConfig;
  std::function<absl::Time()> now = absl::Now;
  absl::TimeZone zone = absl::LocalTimeZone();
  absl::Duration interval = kLogScanInterval;  // between scans nobody asked for
  // Where the scan keeps its position between runs; empty: nowhere (every start reads the
  // newest logs from their start).
  std::filesystem::path statePath{};
};

// The hooks of the running program: the standard locations, the log.config of the installation
// in use, the folder's client.config, the system clock and zone.
LogScanHooks defaultLogScanHooks();

class LogScanService {
 public:
  // Created disabled and not started; `customDir` is the stored user-chosen folder.
  LogScanService(std::string customDir, LogScanHooks hooks);
  // Ends the worker (a scan in progress stops between chunks) and waits for it.
  ~LogScanService();
  LogScanService(const LogScanService&) = delete;
  LogScanService& operator=(const LogScanService&) = delete;

  // Set before Start. Both run on the worker thread; OnChange is optional and hears of every
  // change Snapshot would show but the scan time: a folder found, lost or replaced by another,
  // and matches recorded. OnMatch also hands over, at the first scan, the matches a previous
  // run read but never heard were stored; whoever stores a match says so with MatchStored.
  std::function<void(const Match&)> OnMatch;
  std::function<void()> OnChange;

  // Takes effect at the next tick; nothing is reset, so re-enabling resumes where it stopped.
  void setEnabled(bool on);
  // Forgets the folder, files, offsets and parser, then wakes the worker.
  void setCustomDir(std::string dir);
  // Wakes the worker; a wake-up already pending absorbs this one.
  void kick();
  // The archive on disk holds `match` (by its identity): the kept position need no longer carry
  // it. Any thread.
  void matchStored(const Match& match);
  // Starts the worker once; its first scan runs at once.
  void start();
  LogScanStatus snapshot();
  // The Logs folder of the installation a scan would use now (the chosen folder, else the first
  // one found); empty when there is none. Looks at the disk: not for the UI thread.
  std::filesystem::path logsFolder();
  // The zone the logs' local times are read in, so that old logs are dated as live ones are.
  absl::TimeZone zone() const { return hooks_.zone; }

  // One scan, on the calling thread (the worker's body; tests call it directly).
  void scanOnce() { scan(true); }

 private:
  // What one scan works on: taken from the service under its lock, read outside it, and
  // written back only when the service did not move meanwhile (no reset, the same files).
  struct ScanCursor {
    std::filesystem::path folder;
    bool moved = false;  // the folder was found, lost or replaced by this scan's look
    uint64_t resets = 0;
    std::shared_ptr<GameLogParser> parser;
    std::filesystem::path powerPath;
    std::filesystem::path screenPath;
    gamelog::LogPosition powerAt;
    gamelog::LogPosition screenAt;
    bool caughtUp = false;
  };
  // What reading the logs from a cursor gave.
  struct ScanRead {
    std::vector<Match> matches;
    bool readAll = false;  // Power.log was read to its end
    // No game running: the place to continue from after a restart.
    std::optional<gamelog::LogScanState> resumable;
  };
  // `lookAtDisk`: find the folder and its newest logs again (else read on in the files in use).
  void scan(bool lookAtDisk);
  // The matches a previous run read but never heard were stored, handed over once.
  void handOverKept();
  // The cursor of this scan; none when scanning is off, the service was reset while it looked,
  // or no folder is there.
  std::optional<ScanCursor> planScan(bool lookAtDisk);
  // With mu_ held: the files in use, where they were read to, and their parser.
  void takeFilesLocked(ScanCursor& cursor) const;
  ScanRead readLogs(ScanCursor& cursor);
  void commitScan(const ScanCursor& cursor, ScanRead read);
  // Watches the Power.log of a game being played, nothing otherwise. Worker thread.
  void followLiveGame();
  // What a scan found on disk: the folder, and the newest logs in it with their identities.
  struct FolderFiles {
    std::filesystem::path folder;
    std::filesystem::path power;
    std::filesystem::path screen;
    std::optional<gamelog::LogPosition> powerId{};
    std::optional<gamelog::LogPosition> screenId{};
    // When the Power.log began (looked up only for a Power.log new to the service).
    std::optional<absl::CivilSecond> launch{};
  };
  // Both touch the disk and call hooks, so they run without mu_: a hook may call back in.
  std::filesystem::path chooseFolder(const std::string& customDir) const;
  FolderFiles filesOf(const std::filesystem::path& folder) const;
  // With mu_ held: moves to the folder and its files, starting a new parser for a new
  // Power.log.
  void useFiles(const FolderFiles& found);
  void run();
  // With mu_ held: what the position file should hold now, the position last saved (or the one
  // kept from the previous run while it is not taken up) with the pending matches.
  gamelog::LogScanState stateToSaveLocked() const;
  // Waits for the interval, a wake-up or the followed log's growth; false when the service is
  // ending. `lookAtDisk` says whether the next scan looks for the folder and files again.
  bool waitForTick(bool* lookAtDisk);

  LogScanHooks hooks_;

  // std::mutex rather than absl::Mutex: the thread sanitizer understands it without an
  // instrumented abseil. Guards everything below up to kickMu_.
  std::mutex mu_;
  std::string customDir_;
  bool enabled_ = false;
  std::filesystem::path dir_;
  std::filesystem::path powerPath_;
  std::filesystem::path screenPath_;
  gamelog::LogPosition powerAt_;
  gamelog::LogPosition screenAt_;
  // The current Power.log was read to its end once: what it gains since is read live.
  bool caughtUp_ = false;
  // Shared with a scan that is reading, so a reset can drop it without pulling it away.
  std::shared_ptr<GameLogParser> parser_;
  // The position kept from the previous run, used once for the Power.log it names; and the
  // last position saved, taken when no game was running (a game in progress is read again).
  std::optional<gamelog::LogScanState> kept_;
  gamelog::LogScanState saved_;
  absl::Time savedAt_ = absl::InfinitePast();
  // Matches read and handed to OnMatch that nobody has said are stored, oldest first. They are
  // saved with the position before they are handed over, so the position never passes a match
  // that is in no file. The ones kept by the previous run are handed over again once.
  std::vector<Match> pending_;
  bool pendingChanged_ = false;
  bool keptHandedOver_ = false;
  // Counts resets by SetCustomDir; a scan writes its offsets back only when it did not move.
  uint64_t resets_ = 0;
  std::filesystem::path configDir_;
  absl::Time lastMatch_ = absl::UnixEpoch();
  absl::Time scannedAt_ = absl::UnixEpoch();
  bool started_ = false;
  // The current Power.log was read to its end and a game is going on at its end: it is
  // followed as it grows. The game is being played while the log grows (playing_).
  bool following_ = false;
  bool playing_ = false;
  absl::Time powerGrewAt_ = absl::InfinitePast();

  // The one-slot wake-up.
  std::mutex kickMu_;
  std::condition_variable kickCv_;
  bool kicked_ = false;
  bool grown_ = false;  // the followed log was written to
  bool ending_ = false;
  std::atomic<bool> stop_{false};

  std::thread worker_;
  // The worker's own: made and dropped by it.
  std::unique_ptr<FileWatch> watch_;
  bool watching_ = false;
  std::chrono::steady_clock::time_point lookedAt_{};
};

}  // namespace mirkle

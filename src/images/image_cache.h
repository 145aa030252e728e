#pragma once

// The card art cache: art fetched on demand from the art endpoint, trimmed of white margins,
// scaled to at most 320 pixels on the longer side and kept as PNG files in a size-limited
// directory; the prefetch of a whole package's art and the status the data page shows. One
// instance lives for the whole run; any thread may call it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/time/time.h"
#include "images/image_status.h"
#include "platform/http_client.h"

namespace mirkle {

// The public art host; only the path form "/v1/orig/<id>.png" below it is fixed.
inline constexpr char kArtEndpoint[] = "https://art.hearthstonejson.com";

inline constexpr absl::Duration kArtFetchLimit = absl::Seconds(15);  // the whole exchange
inline constexpr size_t kMaxArtBodyBytes = size_t{4} << 20;          // longer bodies are cut
inline constexpr int kFetchSlots = 6;                                // fetches at once
inline constexpr int kPrefetchWorkers = 6;
inline constexpr int64_t kEvictAboveBytes = int64_t{200} << 20;  // a pass starts trimming here
inline constexpr int64_t kEvictToBytes = int64_t{150} << 20;     // and stops here

// Marker files in the cache directory; names starting with "." are never art.
inline constexpr char kTrimMarkerV3[] = ".trim-v3";
inline constexpr char kTrimMarkerV2[] = ".trim-v2";

// Error texts; plain, they only reach the log and the prefetch's last error.
inline constexpr char kErrCacheUnavailable[] = "image cache unavailable";
inline constexpr char kErrFetchFailed[] = "image fetch failed";
inline constexpr char kErrArtMissing[] = "the art host has no such image";

// Only IDs of 1 to 64 letters, digits, "_" or "-" name a file or a request, which keeps path
// separators and dots out of file names.
bool isValidCardID(std::string_view id);

// The IDs whose art the cache should hold: the non-empty IDs of the pool, then of the spells,
// then of the heroes of `locale`, in file order (no golden versions, no hero powers). The pool
// must read; a spells or heroes file that does not read is left out.
absl::StatusOr<std::vector<std::string>> dataImageIDs(const std::filesystem::path& dataDir,
                                                      std::string_view locale);

class ImageCache {
 public:
  using LocaleFunc = std::function<std::string()>;

  // What scanCache finds: the art files' names and the sum of their sizes.
  struct CacheScan {
    std::unordered_set<std::string> names;
    int64_t bytes = 0;
  };

  // `dir` is the cache directory, created with its parents (0755); empty, or not creatable,
  // disables the cache. `dataDir` holds the card package. Runs the one-time removal of art
  // stored before margins were trimmed (with the zhCN package: the locale function is set
  // afterwards). `http` must outlive the cache; `endpoint` is scheme, host and port.
  ImageCache(std::filesystem::path dir, std::filesystem::path dataDir, HttpClient& http,
             std::string endpoint = kArtEndpoint);
  // Cancels a running prefetch and waits for it and for an eviction pass.
  ~ImageCache();
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  // The game-locale function; absent means "zhCN".
  void setHsLocale(LocaleFunc hsLocale);
  // Hears the ID of every art file stored, on the fetching thread, with no lock held.
  void setOnStored(std::function<void(const std::string&)> onStored);

  bool enabled() const { return !dir_.empty(); }
  const std::filesystem::path& dir() const { return dir_; }

  // Makes sure the art of `id` is cached, fetching it if needed; blocks until done, so never
  // on the UI thread. A disabled cache or an invalid ID gives "image cache unavailable".
  // `stop` is for tearing the caller down; a view's load is otherwise never cancelled.
  absl::Status ensureLazy(std::string_view id, std::stop_token stop = {});

  // Removes the cache file of `id` (a file that turned out not to be art), so that it is
  // neither counted nor shown, and the next EnsureLazy fetches it again.
  void discard(std::string_view id);

  // The cache file of `id`; empty for an invalid ID or a disabled cache.
  std::filesystem::path artPath(std::string_view id) const;

  // The worker behind EnsureLazy and the prefetch. Concurrent calls for one ID make one
  // request: later callers wait for the first and succeed when it stored the file (else
  // "image fetch failed", or NotFound when the host has no such art); when that request was called
  // off (a cancelled prefetch), a waiter makes its own. A stop request while waiting for another's
  // fetch or for a fetch slot, or during the request, ends the call with Cancelled.
  absl::Status ensureCached(std::stop_token stop, const std::string& id);

  // GET of the art with the 15-second limit, the body cut at 4 MiB, then scalePNG. A status
  // other than 200 gives "cdn status <n>", with the code NotFound when the host has no such
  // art (404, 410) and Unavailable otherwise; transport and decoding errors come back
  // unchanged.
  absl::StatusOr<std::string> fetchAndScale(std::stop_token stop, const std::string& id);

  // One eviction pass: past 200 MiB of art, deletes the files stored longest ago until at most
  // 150 MiB remain. Marker and other dot files are neither counted nor deleted. Returns at once
  // while another pass runs.
  void evictIfNeeded();
  // Waits until an eviction pass started in the background after a stored file has ended.
  void waitForBackgroundEviction();

  // Starts prefetching every package card's missing art with six workers unless a run is
  // active, and returns the status. A disabled cache gives errNoUserDataDir, a package of the
  // current locale whose pool does not read errImagesNotReady.
  absl::StatusOr<ImageStatus> prefetchPool();
  // Cancels the active run, if any, and returns at once; the state goes back to "idle" once
  // the run's workers have returned. Aborted fetches count no failures.
  void cancelPrefetch();
  // Reads the package lists and lists the cache directory: not for every frame.
  ImageStatus getImageStatus();

  // Every entry of the cache directory that is not a directory, not a dot file and whose
  // details read.
  CacheScan scanCache() const;

  std::string artURL(std::string_view id) const;
  std::string localeOf() const;

 private:
  // Six fetch slots shared by prefetch workers and lazy loads; waiting for one can be stopped.
  class FetchSlots {
   public:
    explicit FetchSlots(int n) : free_(n) {}
    bool acquire(std::stop_token stop);
    void release();

   private:
    std::mutex mu_;
    std::condition_variable_any cv_;
    int free_;
  };

  void migrateCacheTrim();
  void startBackgroundEviction();
  void evictionPass();
  void runPrefetch(std::stop_source cancel, std::vector<std::string> ids);
  // How a fetch that others wait for ended.
  enum class FetchEnd { Stored, Failed, Missing, Cancelled };  // Missing: the host has none
  // Raised once when a fetch ends, with its outcome; waiters block until then or until their
  // own stop. On std primitives so the thread sanitizer sees the hand-over.
  class Signal {
   public:
    void raise(FetchEnd end);
    // The outcome; none when `stop` was requested first.
    std::optional<FetchEnd> wait(const std::stop_token& stop);

   private:
    std::mutex mu_;
    std::condition_variable_any cv_;
    std::optional<FetchEnd> end_;
  };

  void finishInflight(const std::string& id, const std::shared_ptr<Signal>& done, FetchEnd end);
  // One attempt of ensureCached; none when the fetch it waited for was called off and the
  // caller should try again.
  std::optional<absl::Status> tryEnsureCached(const std::stop_token& stop, const std::string& id);

  const std::filesystem::path dir_;
  const std::filesystem::path dataDir_;
  HttpClient& http_;
  const std::string endpoint_;
  FetchSlots sem_{kFetchSlots};
  std::atomic<bool> evicting_{false};

  mutable std::mutex hooksMu_;
  LocaleFunc hsLocale_;                               // guarded by hooksMu_
  std::function<void(const std::string&)> onStored_;  // guarded by hooksMu_

  std::mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<Signal>> inflight_;  // mu_; fetches running

  std::mutex pmu_;
  bool prefetching_ = false;                // pmu_
  std::optional<std::stop_source> cancel_;  // pmu_; the active run's
  int64_t failed_ = 0;                      // pmu_
  absl::Status lastError_;                  // pmu_

  // Background threads, joined before the fields they use go.
  std::mutex evictThreadMu_;
  std::thread evictThread_;  // evictThreadMu_
  std::mutex runThreadMu_;
  std::thread runThread_;  // runThreadMu_
};

}  // namespace mirkle

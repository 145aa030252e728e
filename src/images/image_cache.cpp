#include "images/image_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "absl/strings/str_cat.h"
#include "absl/strings/strip.h"
#include "data/package_files.h"
#include "images/png_scale.h"
#include "locales/apperr.h"
#include "platform/atomic_file.h"
#include "platform/errno_status.h"
#include "platform/log.h"

namespace mirkle {

namespace fs = std::filesystem;

namespace {

constexpr char kDefaultLocale[] = "zhCN";
// Bodies are streamed to a dot file in the cache directory, so neither the status scan nor an
// eviction pass ever sees one; leftovers of a crash are removed at the next start.
constexpr std::string_view kFetchPrefix = ".fetch-";

absl::string_view toAbsl(std::string_view s) { return absl::string_view(s.data(), s.size()); }

// Marker and other dot files, and the temporary files of writes in progress or cut short.
bool isNotArt(const fs::path& p) {
  const std::string name = p.filename().string();
  return (!name.empty() && name[0] == '.') || name.ends_with(".tmp") || isWriteTemporary(name);
}

bool fileExists(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::exists(p, ec);
}

bool removeFile(const fs::path& p) {
  std::error_code ec;
  return fs::remove(p, ec) && !ec;
}

// The first `max` bytes of a file.
absl::StatusOr<std::string> readPrefix(const fs::path& path, size_t max) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errnoError(errno, absl::StrCat("open ", path.string()));
  std::string out;
  char buf[64 * 1024];
  while (out.size() < max) {
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, max - out.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      absl::Status st = errnoError(errno, absl::StrCat("read ", path.string()));
      ::close(fd);
      return st;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

// A queue without a buffer: `send` returns once a worker has taken the ID, so the producer
// checks each file just before a worker is free for it.
class IdChannel {
 public:
  // False when `stop` came first; the ID is then not handed out.
  bool send(std::string id, std::stop_token stop) {
    std::unique_lock lock(mu_);
    if (!cv_.wait(lock, stop, [this] { return !item_.has_value(); })) return false;
    item_ = std::move(id);
    const uint64_t ticket = ++sent_;
    cv_.notify_all();
    if (cv_.wait(lock, stop, [this, ticket] { return taken_ >= ticket; })) return true;
    if (taken_ < ticket) item_.reset();
    return false;
  }

  // The next ID, or none once the channel is closed.
  std::optional<std::string> receive() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return item_.has_value() || closed_; });
    if (!item_) return std::nullopt;
    std::string id = std::move(*item_);
    item_.reset();
    ++taken_;
    cv_.notify_all();
    return id;
  }

  void close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable_any cv_;
  std::optional<std::string> item_;
  uint64_t sent_ = 0;
  uint64_t taken_ = 0;
  bool closed_ = false;
};

}  // namespace

bool isValidCardID(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

absl::StatusOr<std::vector<std::string>> dataImageIDs(const fs::path& dataDir,
                                                      std::string_view locale) {
  absl::StatusOr<std::vector<Minion>> pool = readPoolFrom(dataDir, locale);
  if (!pool.ok()) return pool.status();
  std::vector<std::string> ids;
  for (const Minion& m : *pool) {
    if (!m.ID.empty()) ids.push_back(m.ID);
  }
  if (absl::StatusOr<std::vector<Spell>> spells = readSpellsFrom(dataDir, locale); spells.ok()) {
    for (const Spell& s : *spells) {
      if (!s.ID.empty()) ids.push_back(s.ID);
    }
  }
  if (absl::StatusOr<std::vector<Hero>> heroes = readHeroesFrom(dataDir, locale); heroes.ok()) {
    for (const Hero& h : *heroes) {
      if (!h.ID.empty()) ids.push_back(h.ID);
    }
  }
  return ids;
}

bool ImageCache::FetchSlots::acquire(std::stop_token stop) {
  std::unique_lock lock(mu_);
  if (!cv_.wait(lock, stop, [this] { return free_ > 0; })) return false;
  --free_;
  return true;
}

void ImageCache::FetchSlots::release() {
  {
    std::lock_guard lock(mu_);
    ++free_;
  }
  cv_.notify_one();
}

namespace {

fs::path prepareDir(fs::path dir) {
  if (dir.empty()) return dir;
  std::error_code ec;
  const bool created = fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) return {};
  // A directory that was already there keeps the permissions its owner gave it.
  if (created) fs::permissions(dir, fs::perms(0755), fs::perm_options::replace, ec);
  return dir;
}

}  // namespace

ImageCache::ImageCache(fs::path dir, fs::path dataDir, HttpClient& http, std::string endpoint)
    : dir_(prepareDir(std::move(dir))),
      dataDir_(std::move(dataDir)),
      http_(http),
      endpoint_(absl::StripSuffix(endpoint, "/")) {
  if (!enabled()) return;
  std::error_code ec;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    // Left by a run that was cut short.
    const std::string name = it->path().filename().string();
    std::error_code e;
    if (it->is_regular_file(e) &&
        (name.starts_with(kFetchPrefix) || name.ends_with(".png.tmp") || isWriteTemporary(name))) {
      removeFile(it->path());
    }
  }
  migrateCacheTrim();
}

ImageCache::~ImageCache() {
  cancelPrefetch();
  {
    std::lock_guard lock(runThreadMu_);
    if (runThread_.joinable()) runThread_.join();
  }
  waitForBackgroundEviction();
}

void ImageCache::setHsLocale(LocaleFunc hsLocale) {
  std::lock_guard lock(hooksMu_);
  hsLocale_ = std::move(hsLocale);
}

void ImageCache::setOnStored(std::function<void(const std::string&)> onStored) {
  std::lock_guard lock(hooksMu_);
  onStored_ = std::move(onStored);
}

std::string ImageCache::localeOf() const {
  LocaleFunc f;
  {
    std::lock_guard lock(hooksMu_);
    f = hsLocale_;
  }
  return f ? f() : kDefaultLocale;
}

std::string ImageCache::artURL(std::string_view id) const {
  return absl::StrCat(endpoint_, "/v1/orig/", toAbsl(id), ".png");
}

fs::path ImageCache::artPath(std::string_view id) const {
  if (!enabled() || !isValidCardID(id)) return {};
  return dir_ / absl::StrCat(toAbsl(id), ".png");
}

absl::Status ImageCache::ensureLazy(std::string_view id, std::stop_token stop) {
  if (!enabled() || !isValidCardID(id)) return absl::UnavailableError(kErrCacheUnavailable);
  return ensureCached(std::move(stop), std::string(id));
}

void ImageCache::Signal::raise(FetchEnd end) {
  {
    std::lock_guard lock(mu_);
    end_ = end;
  }
  cv_.notify_all();
}

std::optional<ImageCache::FetchEnd> ImageCache::Signal::wait(const std::stop_token& stop) {
  std::unique_lock lock(mu_);
  cv_.wait(lock, stop, [this] { return end_.has_value(); });
  return end_;
}

void ImageCache::finishInflight(const std::string& id, const std::shared_ptr<Signal>& done,
                                FetchEnd end) {
  {
    std::lock_guard lock(mu_);
    inflight_.erase(id);
  }
  done->raise(end);
}

absl::Status ImageCache::ensureCached(std::stop_token stop, const std::string& id) {
  if (!enabled() || !isValidCardID(id)) return absl::UnavailableError(kErrCacheUnavailable);
  for (;;) {
    if (std::optional<absl::Status> st = tryEnsureCached(stop, id)) return *st;
  }
}

std::optional<absl::Status> ImageCache::tryEnsureCached(const std::stop_token& stop,
                                                        const std::string& id) {
  const fs::path path = artPath(id);
  if (fileExists(path)) return absl::OkStatus();

  std::shared_ptr<Signal> done;
  std::shared_ptr<Signal> other;
  {
    std::lock_guard lock(mu_);
    auto it = inflight_.find(id);
    if (it != inflight_.end()) {
      other = it->second;
    } else {
      done = std::make_shared<Signal>();
      inflight_.emplace(id, done);
    }
  }
  if (other) {
    std::optional<FetchEnd> end = other->wait(stop);
    if (!end) return absl::CancelledError("context canceled");
    if (fileExists(path)) return absl::OkStatus();
    if (*end == FetchEnd::Cancelled) return std::nullopt;
    if (*end == FetchEnd::Missing) return absl::NotFoundError(kErrArtMissing);
    return absl::UnavailableError(kErrFetchFailed);
  }
  // A fetch may have stored the file between the first look and taking the in-flight place.
  if (fileExists(path)) {
    finishInflight(id, done, FetchEnd::Stored);
    return absl::OkStatus();
  }

  if (!sem_.acquire(stop)) {
    finishInflight(id, done, FetchEnd::Cancelled);
    return absl::CancelledError("context canceled");
  }
  absl::StatusOr<std::string> bytes = fetchAndScale(stop, id);
  if (!bytes.ok()) {
    const FetchEnd end = stop.stop_requested()              ? FetchEnd::Cancelled
                         : absl::IsNotFound(bytes.status()) ? FetchEnd::Missing
                                                            : FetchEnd::Failed;
    finishInflight(id, done, end);
    sem_.release();
    return bytes.status();
  }
  absl::Status written = writeFileAtomic(path, *bytes);
  finishInflight(id, done, written.ok() ? FetchEnd::Stored : FetchEnd::Failed);
  sem_.release();
  if (!written.ok()) {
    // The art is lost for now; waiters find no file and the next request tries again.
    logf("writing art {}: {}", id, written);
    return absl::OkStatus();
  }
  std::function<void(const std::string&)> onStored;
  {
    std::lock_guard lock(hooksMu_);
    onStored = onStored_;
  }
  if (onStored) onStored(id);
  startBackgroundEviction();
  return absl::OkStatus();
}

absl::StatusOr<std::string> ImageCache::fetchAndScale(std::stop_token stop, const std::string& id) {
  const fs::path tmp = dir_ / absl::StrCat(toAbsl(kFetchPrefix), id);
  // A body past the cap is cut by the client as it arrives.
  HttpProgress progress;
  absl::StatusOr<HttpResponse> resp = http_.getToFile(
      artURL(id), tmp, kArtFetchLimit, static_cast<int64_t>(kMaxArtBodyBytes), progress, stop);
  if (!resp.ok()) {
    removeFile(tmp);
    return resp.status();
  }
  if (resp->status != 200) {
    removeFile(tmp);
    std::string what = absl::StrCat("cdn status ", resp->status);
    // Not there, rather than not now: its callers need not ask again soon.
    if (resp->status == 404 || resp->status == 410) return absl::NotFoundError(what);
    return absl::UnavailableError(what);
  }
  absl::StatusOr<std::string> body = readPrefix(tmp, kMaxArtBodyBytes);
  removeFile(tmp);
  if (!body.ok()) return body.status();
  return scalePNG(*body, kMaxArtSide);
}

void ImageCache::startBackgroundEviction() {
  if (!enabled() || evicting_.exchange(true)) return;
  std::lock_guard lock(evictThreadMu_);
  // A previous pass has cleared the flag and is returning; joining it is brief.
  if (evictThread_.joinable()) evictThread_.join();
  try {
    evictThread_ = std::thread([this] {
      evictionPass();
      evicting_.store(false);
    });
  } catch (const std::system_error& e) {
    evicting_.store(false);
    logf("eviction thread: {}", e.what());
  }
}

void ImageCache::waitForBackgroundEviction() {
  std::lock_guard lock(evictThreadMu_);
  if (evictThread_.joinable()) evictThread_.join();
}

void ImageCache::evictIfNeeded() {
  if (!enabled() || evicting_.exchange(true)) return;
  evictionPass();
  evicting_.store(false);
}

void ImageCache::evictionPass() {
  struct Entry {
    fs::path path;
    int64_t size = 0;
    fs::file_time_type mod;
  };
  std::vector<Entry> entries;
  int64_t total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    if (it->is_directory(e) || e || isNotArt(it->path())) continue;
    uintmax_t size = it->file_size(e);
    if (e) continue;
    fs::file_time_type mod = it->last_write_time(e);
    if (e) continue;
    entries.push_back({it->path(), static_cast<int64_t>(size), mod});
    total += static_cast<int64_t>(size);
  }
  if (total <= kEvictAboveBytes) return;
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.mod != b.mod) return a.mod < b.mod;
    return a.path < b.path;
  });
  for (const Entry& e : entries) {
    if (total <= kEvictToBytes) break;
    if (removeFile(e.path)) total -= e.size;
  }
}

namespace {

// Whether the cache folder holds any art (marker and other dot files are not art).
bool holdsArt(const fs::path& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    if (!it->is_directory(e) && !isNotArt(it->path())) return true;
  }
  return false;
}

// The locales with a pool file in the package folder ("pool.<locale>.json").
std::vector<std::string> packageLocales(const fs::path& dataDir) {
  std::vector<std::string> locales;
  const std::string prefix = std::string(kPoolStem) + ".";
  std::error_code ec;
  for (fs::directory_iterator it(dataDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > prefix.size() + 5 && name.starts_with(prefix) && name.ends_with(".json")) {
      locales.push_back(name.substr(prefix.size(), name.size() - prefix.size() - 5));
    }
  }
  std::sort(locales.begin(), locales.end());
  return locales;
}

}  // namespace

void ImageCache::migrateCacheTrim() {
  if (fileExists(dir_ / kTrimMarkerV3)) return;
  // A cache without art can only ever receive trimmed art: marked at once, so that no later
  // package (in whatever language) can make it delete good files.
  if (!holdsArt(dir_)) {
    if (absl::Status st = writeFileAtomic(dir_ / kTrimMarkerV3, ""); !st.ok()) {
      logf("writing the cache format marker failed: {}", st);
    }
    return;
  }
  // A cache from before trimming: its files are judged by every package on disk.
  const std::vector<std::string> locales = packageLocales(dataDir_);
  // Without a package there is nothing to judge the files by: try again at the next start.
  if (locales.empty()) return;
  const bool spellsToo = !fileExists(dir_ / kTrimMarkerV2);
  int64_t deleted = 0;
  for (const std::string& locale : locales) {
    if (absl::StatusOr<std::vector<Minion>> pool = readPoolFrom(dataDir_, locale); pool.ok()) {
      for (const Minion& m : *pool) {
        if (!m.ID.empty() && removeFile(artPath(m.ID))) ++deleted;
      }
    }
    if (!spellsToo) continue;
    if (absl::StatusOr<std::vector<Spell>> spells = readSpellsFrom(dataDir_, locale); spells.ok()) {
      for (const Spell& s : *spells) {
        if (!s.ID.empty() && removeFile(artPath(s.ID))) ++deleted;
      }
    }
  }
  if (absl::Status st = writeFileAtomic(dir_ / kTrimMarkerV3, ""); !st.ok()) {
    logf("writing the cache format marker failed: {}", st);
  } else if (deleted > 0) {
    logf("removed {} old untrimmed card images; they will be fetched again", deleted);
  }
}

void ImageCache::discard(std::string_view id) {
  const fs::path p = artPath(id);
  if (!p.empty()) removeFile(p);
}

ImageCache::CacheScan ImageCache::scanCache() const {
  CacheScan scan;
  if (!enabled()) return scan;
  std::error_code ec;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    if (it->is_directory(e) || e || isNotArt(it->path())) continue;
    uintmax_t size = it->file_size(e);
    if (e) continue;
    scan.names.insert(it->path().filename().string());
    scan.bytes += static_cast<int64_t>(size);
  }
  return scan;
}

ImageStatus ImageCache::getImageStatus() {
  ImageStatus st;
  {
    // Read before the cache is scanned: a run reported as over has stored all it will, so its
    // last files are counted.
    std::lock_guard lock(pmu_);
    st.FailedCount = failed_;
    st.LastError = locales::errText(lastError_);
    if (prefetching_) st.State = kImageStatePrefetching;
  }
  if (absl::StatusOr<std::vector<std::string>> ids = dataImageIDs(dataDir_, localeOf()); ids.ok()) {
    st.TotalCount = static_cast<int64_t>(ids->size());
    if (enabled()) {
      CacheScan scan = scanCache();
      for (const std::string& id : *ids) {
        if (scan.names.contains(id + ".png")) ++st.CachedCount;
      }
      st.CacheBytes = scan.bytes;
    }
  }
  return st;
}

absl::StatusOr<ImageStatus> ImageCache::prefetchPool() {
  if (!enabled()) return locales::localizedError("errNoUserDataDir");
  absl::StatusOr<std::vector<std::string>> ids = dataImageIDs(dataDir_, localeOf());
  if (!ids.ok()) return locales::localizedError("errImagesNotReady");

  std::optional<std::stop_source> start;
  {
    std::lock_guard lock(pmu_);
    if (!prefetching_) {
      start.emplace();
      prefetching_ = true;
      cancel_ = *start;
      failed_ = 0;
      lastError_ = absl::OkStatus();
    }
  }
  if (start) {
    std::lock_guard lock(runThreadMu_);
    // The previous run has cleared `prefetching_` and is returning; joining it is brief.
    if (runThread_.joinable()) runThread_.join();
    try {
      runThread_ = std::thread([this, cancel = *start, list = *std::move(ids)]() mutable {
        runPrefetch(std::move(cancel), std::move(list));
      });
    } catch (const std::system_error& e) {
      std::lock_guard plock(pmu_);
      prefetching_ = false;
      cancel_.reset();
      return absl::ResourceExhaustedError(absl::StrCat("prefetch thread: ", e.what()));
    }
  }
  return getImageStatus();
}

void ImageCache::cancelPrefetch() {
  // The stop callbacks run on this thread: not under pmu_, which one of them might want.
  std::optional<std::stop_source> cancel;
  {
    std::lock_guard lock(pmu_);
    cancel = cancel_;
  }
  if (cancel) cancel->request_stop();
}

void ImageCache::runPrefetch(std::stop_source cancel, std::vector<std::string> ids) {
  const std::stop_token stop = cancel.get_token();
  IdChannel queue;
  std::vector<std::thread> workers;
  auto work = [this, &queue, stop] {
    while (std::optional<std::string> id = queue.receive()) {
      absl::Status st = ensureCached(stop, *id);
      if (st.ok()) continue;
      // An aborted fetch is not the card's failure.
      if (stop.stop_requested()) return;
      {
        std::lock_guard lock(pmu_);
        ++failed_;
        lastError_ = st;
      }
      logf("art prefetch {}: {}", *id, st);
    }
  };
  for (int i = 0; i < kPrefetchWorkers; ++i) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error& e) {
      logf("prefetch worker: {}", e.what());
      break;
    }
  }
  if (!workers.empty()) {
    for (std::string& id : ids) {
      if (stop.stop_requested()) break;
      if (fileExists(artPath(id))) continue;
      if (!queue.send(std::move(id), stop)) break;
    }
  }
  queue.close();
  for (std::thread& w : workers) w.join();
  {
    std::lock_guard lock(pmu_);
    prefetching_ = false;
    cancel_.reset();
  }
  cancel.request_stop();
}

}  // namespace mirkle

#include "data/data_service.h"

#include <optional>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/strip.h"
#include "data/package_files.h"
#include "data/package_switch.h"
#include "data/trim.h"
#include "locales/apperr.h"
#include "platform/atomic_file.h"
#include "platform/errno_status.h"
#include "platform/log.h"

namespace mirkle {

namespace fs = std::filesystem;

namespace {

constexpr char kDefaultLocale[] = "zhCN";

// The downloaded card list is about 10 MB; anything near this is not a card list.
constexpr size_t kMaxCardListBytes = size_t{512} << 20;

absl::string_view toAbsl(std::string_view s) { return absl::string_view(s.data(), s.size()); }

std::string stripWeak(std::string_view tag) {
  absl::string_view t = toAbsl(tag);
  absl::ConsumePrefix(&t, "W/");
  return std::string(t);
}

void removeQuietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

}  // namespace

bool updateAvailable(std::string_view remoteTag, std::string_view remoteDate,
                     const DataMeta& meta) {
  if (meta.Schema != kPackageSchema) return true;
  if (remoteTag.empty() && remoteDate.empty()) return false;
  std::string remote = absl::StrCat(stripWeak(remoteTag), "\n", toAbsl(remoteDate));
  std::string local = absl::StrCat(stripWeak(meta.ETag), "\n", meta.LastModified);
  return remote != local;
}

// What the files of one locale say, read without the lock.
struct DataService::PackageState {
  bool noDir = false;
  bool metaUsable = false;  // read, and records a pool
  DataMeta meta;
  bool poolFileExists = false;
  bool listsRead = false;  // pool, and spells and heroes where the meta counts them, read fine
};

DataService::DataService(fs::path dir, LocaleFunc hsLocale, HttpClient& http, std::string endpoint,
                         Clock now, absl::TimeZone zone)
    : dir_(std::move(dir)),
      hsLocale_(std::move(hsLocale)),
      http_(http),
      endpoint_(absl::StripSuffix(endpoint, "/")),
      now_(now ? std::move(now) : Clock(absl::Now)),
      zone_(zone) {
  // A download or a package write cut short (killed, power lost) leaves its temporary file:
  // the card list (10 MB) or a package file, all names of this folder's own. Names ending in
  // ".json.tmp" are those of downloads and of earlier versions' writes.
  removeWriteTemporaries(dir_);
  settlePackageSwitches(dir_);
  std::error_code ec;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    if (it->is_regular_file(fileEc) && it->path().filename().string().ends_with(".json.tmp")) {
      removeQuietly(it->path());
    }
  }
}

DataService::~DataService() {
  absl::MutexLock lock(&workerMu_);
  worker_.request_stop();
  if (worker_.joinable()) worker_.join();
}

void DataService::setOnPoolReady(std::function<void()> onPoolReady) {
  absl::MutexLock lock(&mu_);
  onPoolReady_ = std::move(onPoolReady);
}

void DataService::setRecordedBoardIDs(std::vector<std::string> ids) {
  absl::MutexLock lock(&mu_);
  boardIDs_ = std::move(ids);
}

std::string DataService::localeOf() const { return hsLocale_ ? hsLocale_() : kDefaultLocale; }

std::string DataService::cardsURL(std::string_view locale) const {
  return absl::StrCat(endpoint_, "/v1/latest/", toAbsl(locale), "/cards.json");
}

DataService::PackageState DataService::readPackageStateWhole(const std::string& locale) const {
  PackageReadLock whole;
  return readPackageState(locale);
}

DataService::PackageState DataService::readPackageState(const std::string& locale,
                                                        const ListsRead& listsRead) const {
  PackageState pkg;
  if (dir_.empty()) {
    pkg.noDir = true;
    return pkg;
  }
  absl::StatusOr<DataMeta> meta = readDataMeta(dir_, locale);
  if (!meta.ok() || meta->PoolCount <= 0) {
    pkg.poolFileExists = packageFileExists(dir_, kPoolStem, locale);
    return pkg;
  }
  pkg.metaUsable = true;
  pkg.meta = *std::move(meta);
  // A package whose meta counts no spells or heroes is not broken for lacking those files;
  // its old schema makes it outdated instead.
  pkg.listsRead = listsRead ? listsRead(pkg.meta)
                            : readPoolFrom(dir_, locale).ok() &&
                                  (pkg.meta.SpellCount == 0 || readSpellsFrom(dir_, locale).ok()) &&
                                  (pkg.meta.HeroCount == 0 || readHeroesFrom(dir_, locale).ok());
  return pkg;
}

DataStatus DataService::snapshotLocked(const std::string& locale, const PackageState& pkg) const {
  DataStatus st;
  st.LastError = locales::errText(lastError_);
  if (pkg.noDir) {
    if (st.LastError.empty())
      st.LastError = locales::errText(locales::localizedError("errNoUserDataDir"));
    return st;
  }
  if (!pkg.metaUsable) {
    if (pkg.poolFileExists) st.State = kStateInvalid;
  } else if (!pkg.listsRead) {
    st.State = kStateInvalid;
  } else {
    st.State = kStateReady;
    st.DataDate = pkg.meta.LastModified;
    st.DownloadedAt = pkg.meta.DownloadedAt;
    st.PoolCount = pkg.meta.PoolCount;
    st.SpellCount = pkg.meta.SpellCount;
    st.HeroCount = pkg.meta.HeroCount;
    if (remoteLocale_ == locale) {
      if (!remoteDate_.empty()) st.DataDate = remoteDate_;
      st.UpdateAvailable = updateAvailable(remoteETag_, remoteDate_, pkg.meta);
    }
  }
  if (downloading_) {
    st.State = kStateDownloading;
    st.ReceivedBytes = received_;
    st.TotalBytes = total_;
  }
  return st;
}

// The files are read and decoded before the lock is taken, so progress updates never wait
// for a snapshot; the fields come from the moment the lock is held.
DataStatus DataService::getStatus() {
  std::string locale = localeOf();
  PackageState pkg = readPackageStateWhole(locale);
  absl::MutexLock lock(&mu_);
  return snapshotLocked(locale, pkg);
}

DataService::PackageRead DataService::readPackage() {
  const std::string locale = localeOf();
  std::optional<PackageReadLock> whole(std::in_place);
  PackageRead r{.status = {},
                .pool = readPackagePool(dir_, locale),
                .spells = readPackageSpells(dir_, locale),
                .heroes = readPackageHeroes(dir_, locale),
                .archive = readPackageHeroArchive(dir_, locale),
                .boardMinions = readPackageBoardMinions(dir_, locale),
                .boardTribes = readPackageBoardTribes(dir_)};
  PackageState pkg = readPackageState(locale, [&r](const DataMeta& meta) {
    return r.pool.ok() && (meta.SpellCount == 0 || r.spells.ok()) &&
           (meta.HeroCount == 0 || r.heroes.ok());
  });
  whole.reset();
  absl::MutexLock lock(&mu_);
  r.status = snapshotLocked(locale, pkg);
  return r;
}

absl::StatusOr<DataStatus> DataService::checkUpdate(std::stop_token stop) {
  std::string locale = localeOf();
  absl::StatusOr<HttpResponse> resp = http_.head(cardsURL(locale), kUpdateCheckLimit, stop);
  if (!resp.ok()) return resp.status();
  if (resp->status != 200) {
    return locales::localizedError("errRemoteStatus", {{"code", int64_t{resp->status}}});
  }
  {
    absl::MutexLock lock(&mu_);
    remoteETag_ = resp->header("ETag");
    remoteDate_ = resp->header("Last-Modified");
    remoteLocale_ = locale;
  }
  return getStatus();
}

DataStatus DataService::download() {
  // The locale is taken once: a language change during the download does not change which
  // files it writes.
  std::string locale = localeOf();
  PackageState pkg = readPackageStateWhole(locale);
  bool start = false;
  DataStatus status;
  {
    absl::MutexLock lock(&mu_);
    if (!downloading_) {
      downloading_ = true;
      received_ = 0;
      total_ = 0;
      lastError_ = absl::OkStatus();
      start = true;
    }
    // Taken together with the start, so the caller sees "downloading" even when the worker
    // fails at once.
    status = snapshotLocked(locale, pkg);
  }
  if (start) {
    absl::MutexLock lock(&workerMu_);
    // The previous worker has cleared `downloading_` and is returning; joining it is brief.
    if (worker_.joinable()) worker_.join();
    worker_ = std::jthread([this, locale](std::stop_token stop) { run(locale, stop); });
  }
  return status;
}

void DataService::cancelDownload() {
  absl::MutexLock lock(&mu_);
  if (downloading_) cancelTransfer_.request_stop();
}

void DataService::run(const std::string& locale, std::stop_token stop) {
  absl::Status st = runDownload(locale, stop);
  if (absl::IsCancelled(st) && !stop.stop_requested()) {
    logf("card package download cancelled");
  } else if (!st.ok()) {
    {
      absl::MutexLock lock(&mu_);
      lastError_ = st;
    }
    logf("card package download failed: {}", st);
  }
  absl::MutexLock lock(&mu_);
  downloading_ = false;
}

absl::Status DataService::runDownload(const std::string& locale, std::stop_token stop) {
  if (dir_.empty()) return locales::localizedError("errNoUserDataDir");
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) return errnoError(ec.value(), absl::StrCat("mkdir ", dir_.string()));

  const fs::path tmp = dir_ / absl::StrCat("cards.", locale, ".json.tmp");
  // Every failure once the body may have started removes the temporary file.
  auto fail = [&tmp](absl::Status st) {
    removeQuietly(tmp);
    return st;
  };

  HttpProgress progress = [this](int64_t received, int64_t total) {
    absl::MutexLock lock(&mu_);
    received_ = received;
    total_ = total;
  };
  // The transfer ends with the service or at the user's word, whichever comes first.
  std::stop_token transfer;
  {
    absl::MutexLock lock(&mu_);
    cancelTransfer_ = std::stop_source();
    transfer = cancelTransfer_.get_token();
  }
  std::stop_callback endWithService(stop, [this] {
    absl::MutexLock lock(&mu_);
    cancelTransfer_.request_stop();
  });
  absl::StatusOr<HttpResponse> resp =
      http_.getToFile(cardsURL(locale), tmp, kDownloadLimit,
                      static_cast<int64_t>(kMaxCardListBytes), progress, transfer);
  if (transfer.stop_requested()) return fail(absl::CancelledError("download cancelled"));
  if (!resp.ok()) return fail(resp.status());
  if (resp->status != 200) {
    return fail(locales::localizedError("errRemoteStatus", {{"code", int64_t{resp->status}}}));
  }

  absl::StatusOr<std::string> bytes = readFile(tmp, kMaxCardListBytes);
  if (!bytes.ok()) return fail(bytes.status());
  std::vector<std::string> boardIDs;
  {
    absl::MutexLock lock(&mu_);
    boardIDs = boardIDs_;
  }
  absl::StatusOr<TrimmedCards> cards = trimCards(*bytes, {}, boardIDs);
  bytes->clear();
  bytes->shrink_to_fit();
  if (!cards.ok()) return fail(cards.status());

  DataMeta meta;
  meta.Schema = kPackageSchema;
  meta.ETag = resp->header("ETag");
  meta.LastModified = resp->header("Last-Modified");
  meta.DownloadedAt = absl::FormatTime(absl::RFC3339_sec, now_(), zone_);
  meta.PoolCount = static_cast<int64_t>(cards->package.pool.size());
  meta.SpellCount = static_cast<int64_t>(cards->package.spells.size());
  meta.HeroCount = static_cast<int64_t>(cards->package.heroes.size());

  // The package changes as one: a failure before the switch leaves the old one and removes
  // every file written; the meta file goes last.
  PackageSwitch next(dir_, locale);
  // Each step only once the one before it held.
  const std::function<absl::Status()> steps[] = {
      [&] { return next.add(kHeroesStem, toJSON(cards->package.heroes)); },
      [&] { return next.add(kHeroArchiveStem, toJSON(cards->archive)); },
      [&] { return next.add(kBoardMinionsStem, toJSON(cards->boardMinions)); },
      [&] { return next.add(kBoardTribesStem, toJSON(cards->boardTribes)); },
      [&] { return next.add(kSpellsStem, toJSON(cards->package.spells)); },
      [&] { return next.add(kPoolStem, toJSON(cards->package.pool)); },
      [&] { return next.add(kMetaStem, toJSON(meta)); },
      [&] { return next.commit(); },
  };
  for (const auto& step : steps) {
    if (absl::Status st = step(); !st.ok()) return fail(st);
  }
  removeQuietly(tmp);

  std::function<void()> onPoolReady;
  {
    absl::MutexLock lock(&mu_);
    remoteETag_ = meta.ETag;
    remoteDate_ = meta.LastModified;
    remoteLocale_ = locale;
    onPoolReady = onPoolReady_;
  }
  // Not while the service is being torn down: the receiver may be gone.
  if (onPoolReady && !stop.stop_requested()) onPoolReady();
  return absl::OkStatus();
}

absl::StatusOr<std::vector<Minion>> DataService::readPool() const {
  return readPackagePool(dir_, localeOf());
}

absl::StatusOr<std::vector<Spell>> DataService::readSpells() const {
  return readPackageSpells(dir_, localeOf());
}

absl::StatusOr<std::vector<Hero>> DataService::readHeroes() const {
  return readPackageHeroes(dir_, localeOf());
}

HeroArchive DataService::readHeroArchive() const {
  return readPackageHeroArchive(dir_, localeOf());
}

std::vector<Minion> DataService::readBoardMinions() const {
  return readPackageBoardMinions(dir_, localeOf());
}

std::vector<TribeGroup> DataService::readBoardTribes() const {
  return readPackageBoardTribes(dir_);
}

}  // namespace mirkle

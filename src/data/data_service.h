#pragma once

// The card data package of the current game locale: its status, the update check against the
// card database, and the background download that trims and stores a new package with byte
// progress. One instance lives for the whole run; any thread may call it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "data/data_status.h"
#include "data/records.h"
#include "platform/http_client.h"

namespace mirkle {

// The public card database; only the path form below it is fixed.
inline constexpr char kCardDatabaseEndpoint[] = "https://api.hearthstonejson.com";

// Time limits of the whole exchange: the header check, and the download including the body.
inline constexpr absl::Duration kUpdateCheckLimit = absl::Seconds(20);
inline constexpr absl::Duration kDownloadLimit = absl::Seconds(600);

// Whether the server holds a card list the package was not made from: always for another
// schema; never when the server named neither tag nor date; else tag and date compared, with
// a weak tag's "W/" ignored on both sides.
bool updateAvailable(std::string_view remoteTag, std::string_view remoteDate, const DataMeta& meta);

class DataService {
 public:
  using LocaleFunc = std::function<std::string()>;
  using Clock = std::function<absl::Time()>;

  // `dir` is the data directory (empty when the user-data directory is unknown); `hsLocale`
  // gives the current game locale (absent: "zhCN"). `http` must outlive the service.
  // `endpoint` is scheme, host and port without a trailing path. `now` and `zone` stamp
  // DownloadedAt.
  DataService(std::filesystem::path dir, LocaleFunc hsLocale, HttpClient& http,
              std::string endpoint = kCardDatabaseEndpoint, Clock now = absl::Now,
              absl::TimeZone zone = absl::LocalTimeZone());
  // Cancels a running download and waits for its worker.
  ~DataService();
  DataService(const DataService&) = delete;
  DataService& operator=(const DataService&) = delete;

  // Called on the download worker after a download wrote a complete package; post UI work.
  void setOnPoolReady(std::function<void()> onPoolReady);

  // The card ids of the recorded boards (see trimCards), for the board minions of the next
  // download; a download takes them as they are when it trims the card list.
  void setRecordedBoardIDs(std::vector<std::string> ids);

  DataStatus getStatus();
  // The card lists and the status they give, from one read of the package's files (start-up).
  struct PackageRead {
    DataStatus status;
    absl::StatusOr<std::vector<Minion>> pool;
    absl::StatusOr<std::vector<Spell>> spells;
    absl::StatusOr<std::vector<Hero>> heroes;
    HeroArchive archive;
    std::vector<Minion> boardMinions;
    std::vector<TribeGroup> boardTribes;
  };
  PackageRead readPackage();

  // HEAD of the current locale's card list; on 200 remembers its ETag and Last-Modified for
  // the locale and returns the new status. A transport error comes back as it is, another
  // status as errRemoteStatus {code}; a failed check changes nothing. A stop request ends the
  // request at once (Cancelled).
  absl::StatusOr<DataStatus> checkUpdate(std::stop_token stop = {});

  // Starts a background download of the current locale's package unless one is running, and
  // returns the status at once ("downloading" either way). The new package replaces the old one
  // as one (PackageSwitch): a download that fails or is cut short leaves the old package and
  // nothing of its own.
  DataStatus download();
  // Calls off the running download while its card list is still arriving: the old package
  // stays, and no error is kept (the user asked). Once the list is in, the package is written
  // to the end. Returns at once.
  void cancelDownload();

  // The package of the current locale, for the pool refresh: missing files become
  // errPackageNotDownloaded / errPackageNoSpells / errPackageNoHeroes.
  absl::StatusOr<std::vector<Minion>> readPool() const;
  absl::StatusOr<std::vector<Spell>> readSpells() const;
  absl::StatusOr<std::vector<Hero>> readHeroes() const;
  HeroArchive readHeroArchive() const;           // empty on any failure
  std::vector<Minion> readBoardMinions() const;  // empty on any failure
  // Of every locale's package: the same whichever locale is shown (readPackageBoardTribes).
  std::vector<TribeGroup> readBoardTribes() const;

  // The current game locale.
  std::string localeOf() const;
  // The card list of `locale` at the endpoint.
  std::string cardsURL(std::string_view locale) const;

 private:
  struct PackageState;
  // Whether the lists of a package with this meta read fine.
  using ListsRead = std::function<bool(const DataMeta&)>;
  // Reads the files of one package; under a PackageReadLock so that they are of one package.
  PackageState readPackageState(const std::string& locale, const ListsRead& listsRead = {}) const;
  // The same, taking that lock.
  PackageState readPackageStateWhole(const std::string& locale) const;
  DataStatus snapshotLocked(const std::string& locale, const PackageState& pkg) const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_);
  void run(const std::string& locale, std::stop_token stop);
  absl::Status runDownload(const std::string& locale, std::stop_token stop);

  const std::filesystem::path dir_;
  const LocaleFunc hsLocale_;
  HttpClient& http_;
  const std::string endpoint_;
  const Clock now_;
  const absl::TimeZone zone_;

  mutable absl::Mutex mu_;
  std::function<void()> onPoolReady_ ABSL_GUARDED_BY(mu_);
  bool downloading_ ABSL_GUARDED_BY(mu_) = false;
  int64_t received_ ABSL_GUARDED_BY(mu_) = 0;
  int64_t total_ ABSL_GUARDED_BY(mu_) = 0;  // -1 when the server announced no length
  absl::Status lastError_ ABSL_GUARDED_BY(mu_);
  std::string remoteETag_ ABSL_GUARDED_BY(mu_);
  std::string remoteDate_ ABSL_GUARDED_BY(mu_);
  std::string remoteLocale_ ABSL_GUARDED_BY(mu_);
  std::vector<std::string> boardIDs_ ABSL_GUARDED_BY(mu_);
  std::stop_source cancelTransfer_ ABSL_GUARDED_BY(mu_);  // of the running download

  // Last member, so a running worker is stopped and joined before the fields it uses go.
  absl::Mutex workerMu_;
  std::jthread worker_ ABSL_GUARDED_BY(workerMu_);
};

}  // namespace mirkle

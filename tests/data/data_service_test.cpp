#include "data/data_service.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/byte_format.h"
#include "data/package_files.h"
#include "local_http_server.h"
#include "locales/apperr.h"
#include "platform/atomic_file.h"
#include "platform/file_op_hook.h"
#include "support/card_list.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Records a test failure when the file can't be read but still returns, with an empty string, so
// the caller can finish its comparison. EXPECT is used because ASSERT can't return from a function
// with a result.
std::string mustRead(const fs::path& p) {
  absl::StatusOr<std::string> s = readFile(p);
  EXPECT_TRUE(s.ok()) << s.status();
  return s.ok() ? *s : std::string();
}

// A card list of the database's size class, made here: 260 pool minions, 58 spells and 111
// heroes, with card texts long enough that the list spans several pieces of a transfer.
std::shared_ptr<const std::string> madeCards() {
  // Built on the first call and shared from then on. The string is const, so server handlers and
  // tests can read the same bytes without a lock.
  static const auto bytes = [] {
    nlohmann::json cards = test_support::cardList(260, 58, 111);
    for (auto& card : cards) {
      card["text"] =
          "<b>Battlecry:</b> Give your other minions +1/+1 for each card in your hand. "
          "<b>Deathrattle:</b> Summon a copy of this that keeps its enchantments.";
      if (card.contains("battlegroundsHero")) {
        // Named and typed as the game's heroes are, so that they also enter the hero archive.
        card["id"] = "TB_BaconShop_HERO_" + card["id"].get<std::string>();
        card["type"] = "HERO";
      }
    }
    return std::make_shared<const std::string>(cards.dump());
  }();
  return bytes;
}

// The same list with only its first 99 pool minions left in the pool.
std::shared_ptr<const std::string> cardsWith99Minions() {
  static const auto bytes = [] {
    nlohmann::json cards = nlohmann::json::parse(*madeCards());
    int kept = 0;
    for (auto& card : cards) {
      auto it = card.find("isBattlegroundsPoolMinion");
      // A card whose flag is missing or not true is passed over, so it neither counts towards the
      // 99 nor loses anything.
      if (it == card.end() || *it != true) continue;
      if (kept < 99) {
        ++kept;
      } else {
        // Drops the flag and keeps the card. The list stays as long as before while its pool
        // shrinks from 260 to 99, one below the minimum of 100 that the pool size error names.
        // Erasing a key inside one card doesn't disturb the loop over the array.
        card.erase(it);
      }
    }
    return std::make_shared<const std::string>(cards.dump());
  }();
  return bytes;
}

// The same list with minions outside the pool, as recorded boards of earlier seasons hold: an
// old collectible card with its golden copy, another one, and a token that has a tier.
std::shared_ptr<const std::string> cardsWithOldMinions() {
  static const auto bytes = [] {
    nlohmann::json cards = nlohmann::json::parse(*madeCards());
    auto minion = [](const char* id, int dbfId, const char* name) {
      return nlohmann::json{{"id", id},    {"dbfId", dbfId}, {"type", "MINION"}, {"name", name},
                            {"attack", 1}, {"health", 1},    {"race", "BEAST"}};
    };
    cards.push_back(minion("CFM_315", 40426, "Alleycat"));
    nlohmann::json golden = minion("TB_BaconUps_093", 58000, "Alleycat");
    golden["battlegroundsNormalDbfId"] = 40426;
    golden["attack"] = 2;
    golden["health"] = 2;
    cards.push_back(golden);
    cards.push_back(minion("GIL_681", 49502, "Nightmare Amalgam"));
    nlohmann::json token = minion("BG_OLD_t", 90001, "Token");
    token["techLevel"] = 1;
    cards.push_back(token);
    return std::make_shared<const std::string>(cards.dump());
  }();
  return bytes;
}

std::vector<std::string> idsOf(const std::vector<Minion>& minions) {
  std::vector<std::string> ids;
  for (const Minion& m : minions) ids.push_back(m.ID);
  return ids;
}

// The game locale as the application would switch it.
class LocaleBox {
 public:
  explicit LocaleBox(std::string v) : v_(std::move(v)) {}
  // Returns a copy made under the lock, so a caller holds no reference to a string that set() may
  // replace on another thread.
  std::string get() const {
    std::lock_guard<std::mutex> lock(mu_);
    return v_;
  }
  void set(std::string v) {
    std::lock_guard<std::mutex> lock(mu_);
    v_ = std::move(v);
  }

 private:
  mutable std::mutex mu_;
  std::string v_;
};

// How the card database answers for one locale.
struct Answer {
  // kWithLength announces the size and sends everything, kChunked sends pieces without announcing
  // a size, and kDropHalf announces the full size but hangs up after half of it.
  enum class Body { kWithLength, kChunked, kDropHalf };
  int status = 200;
  // When null, the server sends an empty JSON array instead.
  std::shared_ptr<const std::string> body;
  // An empty tag or date leaves its header out of the response, which is how tests get a server
  // that tells nothing about its version.
  std::string etag;
  std::string lastModified;
  Body mode = Body::kWithLength;
  bool hold = false;  // chunked: stop after the first piece until release()
};

// Largest piece of a chunked answer. A held answer stops after exactly this many bytes, and a test
// compares ReceivedBytes with it, so the served body has to be longer than one piece.
constexpr size_t kPiece = 64 * 1024;

// A card database on 127.0.0.1 serving /v1/latest/<locale>/cards.json.
class CardServer {
 public:
  CardServer() {
    // The library routes HEAD requests to Get handlers too, so this one handler serves both
    // downloads and update checks; req.method keeps their counts apart.
    srv_.server().Get(R"(/v1/latest/(\w+)/cards\.json)", [this](const httplib::Request& req,
                                                                httplib::Response& res) {
      Answer a;
      {
        // The answer is copied under the lock and the response is built after it is released. A
        // test can therefore call set() while an earlier transfer is still running, and that
        // transfer keeps its own copy.
        std::lock_guard<std::mutex> lock(mu_);
        userAgents_.push_back(req.get_header_value("User-Agent"));
        ++requests_[req.method];
        // A locale without a set answer gets a default Answer here: status 200, an empty JSON
        // array and no version headers.
        a = answers_[req.matches[1]];
      }
      res.status = a.status;
      if (!a.etag.empty()) res.set_header("ETag", a.etag);
      if (!a.lastModified.empty()) res.set_header("Last-Modified", a.lastModified);
      // The content providers below run after this handler has returned. They capture the shared
      // pointer by value, which keeps the bytes alive until the transfer ends.
      auto body = a.body ? a.body : std::make_shared<const std::string>("[]");
      switch (a.mode) {
        case Answer::Body::kWithLength:
          res.set_content(*body, "application/json");
          break;
        case Answer::Body::kDropHalf:
          res.set_content_provider(body->size(), "application/json",
                                   [body](size_t offset, size_t, httplib::DataSink& sink) {
                                     // The first call has offset 0 and writes half the body. The
                                     // next call arrives with offset at half, and returning false
                                     // closes the connection with the announced length unmet.
                                     if (offset >= body->size() / 2) return false;
                                     return sink.write(body->data(), body->size() / 2);
                                   });
          break;
        case Answer::Body::kChunked:
          res.set_chunked_content_provider(
              "application/json",
              [this, body, hold = a.hold](size_t offset, httplib::DataSink& sink) {
                // The piece at offset 0 goes out at once; the call for the next one waits here.
                // The wait also ends when the server is closing, since otherwise a test that never
                // calls release() would block the shutdown.
                if (hold && offset > 0) {
                  while (!released_ && !srv_.closing()) srv_.pause(std::chrono::milliseconds(5));
                }
                // Reached at the end of the body or on shutdown. done() sends the closing chunk,
                // so in both cases the client sees a finished chunked answer.
                if (offset >= body->size() || srv_.closing()) {
                  sink.done();
                  return true;
                }
                return sink.write(body->data() + offset, std::min(kPiece, body->size() - offset));
              });
          break;
      }
    });
  }

  // Applies to requests that arrive from now on.
  void set(const std::string& locale, Answer a) {
    std::lock_guard<std::mutex> lock(mu_);
    answers_[locale] = std::move(a);
  }
  // Nothing sets the flag back, so after one release() later held answers of this server run
  // through without waiting.
  void release() { released_ = true; }
  int requests(const std::string& method) {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_[method];
  }
  std::vector<std::string> userAgents() {
    std::lock_guard<std::mutex> lock(mu_);
    return userAgents_;
  }
  std::string base() const { return srv_.base(); }

 private:
  std::mutex mu_;
  std::map<std::string, Answer> answers_;
  std::map<std::string, int> requests_;
  std::vector<std::string> userAgents_;
  std::atomic<bool> released_{false};
  testing::LocalHttpServer srv_;  // last: its handlers use the members above
};

// Last-Modified values of the older and the newer card list. The service shows such a date
// unchanged as DataDate, so tests compare the text itself.
constexpr char kDate1[] = "Mon, 01 Dec 2026 10:00:00 GMT";
constexpr char kDate2[] = "Tue, 08 Dec 2026 10:00:00 GMT";

// The defaults describe the first version of the list. The inner quotes are part of the ETag
// value, as HTTP writes it. Tests pass another tag with kDate2 for a newer version.
Answer cardsAnswer(std::string etag = "\"v1\"", std::string date = kDate1) {
  Answer a;
  a.body = madeCards();
  a.etag = std::move(etag);
  a.lastModified = std::move(date);
  return a;
}

// A check only asks for the headers: any body stands in for the card list.
Answer headAnswer(std::string etag, std::string date) {
  Answer a;
  a.body = std::make_shared<const std::string>("[]");
  a.etag = std::move(etag);
  a.lastModified = std::move(date);
  return a;
}

// Polls every 5 ms until the predicate holds or the time is up. The steady clock keeps the limit
// independent of changes to the system time.
template <typename Pred>
bool waitFor(Pred pred, std::chrono::seconds max = std::chrono::seconds(60)) {
  auto until = std::chrono::steady_clock::now() + max;
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last try after the deadline, for a condition that came true during the final sleep. It
  // also means the predicate runs at least once, even with a limit of zero.
  return pred();
}

// Takes a snapshot of file names and contents. Comparing two snapshots shows added, removed and
// changed files at once, including leftover temporary files. It doesn't descend into folders.
std::map<std::string, std::string> filesIn(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    out[e.path().filename().string()] = mustRead(e.path());
  }
  return out;
}

class DataServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The parent folder carries the test's name, so tests don't meet each other's files. Only the
    // parent is cleared and the data folder isn't created: tests that write files by hand must
    // create it first.
    dir_ = fs::path(::testing::TempDir()) /
           ("data_service_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())) /
           "data";
    fs::remove_all(dir_.parent_path());
  }
  void TearDown() override {
    // The service is destroyed first, so that it no longer exists when its directory is removed.
    svc_.reset();
    fs::remove_all(dir_.parent_path());
  }

  // Builds the service on the first call and returns the same one afterwards. After svc_.reset()
  // the next call builds a new one over the same directory, which is how tests imitate a restart
  // of the application.
  DataService& service() {
    if (!svc_) {
      svc_ = std::make_unique<DataService>(
          dir_, [this] { return locale_.get(); }, http_, server_.base(),
          [] {
            return absl::FromCivil(absl::CivilSecond(2026, 12, 15, 8, 0, 5), absl::UTCTimeZone());
          },
          absl::FixedTimeZone(8 * 3600));
    }
    return *svc_;
  }

  // Starts a download and waits for its worker to finish.
  DataStatus downloadAndWait() {
    DataStatus started = service().download();
    EXPECT_EQ(started.State, kStateDownloading);
    EXPECT_TRUE(waitFor([&] { return service().getStatus().State != kStateDownloading; }));
    return service().getStatus();
  }

  fs::path file(const std::string& stem, const std::string& locale = "enUS") const {
    return dir_ / packageFileName(stem, locale);
  }

  // Declared before svc_, so the server, the client and the locale are still alive whenever the
  // service is destroyed.
  CardServer server_;
  CurlHttpClient http_{kUserAgent};
  LocaleBox locale_{"enUS"};
  fs::path dir_;
  std::unique_ptr<DataService> svc_;
};

TEST_F(DataServiceTest, DownloadTrimsAndWritesThePackageOfTheLocale) {
  server_.set("enUS", cardsAnswer("W/\"v1\""));
  std::vector<DataStatus> duringCallback;
  service().setOnPoolReady([&] { duringCallback.push_back(service().getStatus()); });

  EXPECT_EQ(service().getStatus().State, kStateEmpty);
  DataStatus st = downloadAndWait();
  EXPECT_EQ(st.State, kStateReady);
  EXPECT_EQ(st.LastError, "");
  EXPECT_EQ(st.PoolCount, 260);
  EXPECT_EQ(st.SpellCount, 58);
  EXPECT_EQ(st.HeroCount, 111);
  EXPECT_EQ(st.DataDate, kDate1);
  EXPECT_EQ(st.DownloadedAt, "2026-12-15T16:00:05+08:00");
  EXPECT_FALSE(st.UpdateAvailable);  // the fresh package is what the server has

  // OnPoolReady ran once, on the worker, while the download still counted as running.
  ASSERT_EQ(duringCallback.size(), 1u);
  EXPECT_EQ(duringCallback[0].State, kStateDownloading);
  EXPECT_EQ(duringCallback[0].ReceivedBytes, static_cast<int64_t>(madeCards()->size()));
  EXPECT_EQ(duringCallback[0].TotalBytes, static_cast<int64_t>(madeCards()->size()));

  absl::StatusOr<DataMeta> meta = readDataMeta(dir_, "enUS");
  ASSERT_TRUE(meta.ok()) << meta.status();
  EXPECT_EQ(meta->Schema, 6);
  EXPECT_EQ(meta->ETag, "W/\"v1\"");
  EXPECT_EQ(meta->LastModified, kDate1);
  auto pool = service().readPool();
  ASSERT_TRUE(pool.ok()) << pool.status();
  EXPECT_EQ(pool->size(), 260u);
  EXPECT_FALSE(service().readHeroArchive().Heroes.empty());
  EXPECT_FALSE(fs::exists(dir_ / "cards.enUS.json.tmp"));
  EXPECT_FALSE(fs::exists(file("pool", "zhCN")));
  EXPECT_THAT(server_.userAgents(), ::testing::Each(std::string("mirkle/0.3.6")));
}

TEST_F(DataServiceTest, TooFewPoolMinionsKeepsTheReadyPackage) {
  server_.set("enUS", cardsAnswer());
  ASSERT_EQ(downloadAndWait().State, kStateReady);
  const auto before = filesIn(dir_);

  // Tag, date and list are all new, so a trace of the rejected version in the files or in the
  // status would show.
  Answer small = cardsAnswer("\"v2\"", kDate2);
  small.body = cardsWith99Minions();
  server_.set("enUS", small);
  DataStatus st = downloadAndWait();

  EXPECT_EQ(st.State, kStateReady);
  EXPECT_EQ(st.PoolCount, 260);
  // The expected message is put together by the same locale functions the service uses, so the
  // test depends on the key and the numbers 99 and 100 rather than on the wording.
  EXPECT_EQ(st.LastError, locales::errText(locales::localizedError(
                              "errPoolTooSmall", {{"count", int64_t{99}}, {"min", int64_t{100}}})));
  EXPECT_EQ(filesIn(dir_), before);  // nothing written, the temporary file removed
  // A failed download does not move the remote tag: the package still matches "v1".
  EXPECT_FALSE(st.UpdateAvailable);
  EXPECT_EQ(st.DataDate, kDate1);
}

TEST_F(DataServiceTest, FailedTransferLeavesTheOldPackage) {
  struct Case {
    const char* name;
    int status;
    Answer::Body mode;
    std::string errorHas;
  };
  const std::vector<Case> cases = {
      {"server error", 500, Answer::Body::kWithLength,
       locales::errText(locales::localizedError("errRemoteStatus", {{"code", int64_t{500}}}))},
      {"not found", 404, Answer::Body::kWithLength,
       locales::errText(locales::localizedError("errRemoteStatus", {{"code", int64_t{404}}}))},
      {"dropped", 200, Answer::Body::kDropHalf, "/v1/latest/enUS/cards.json"},
  };
  server_.set("enUS", cardsAnswer());
  ASSERT_EQ(downloadAndWait().State, kStateReady);
  const auto before = filesIn(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer a = cardsAnswer("\"v2\"", kDate2);
    a.status = c.status;
    a.mode = c.mode;
    server_.set("enUS", a);
    DataStatus st = downloadAndWait();
    EXPECT_EQ(st.State, kStateReady);
    EXPECT_THAT(st.LastError, HasSubstr(c.errorHas));
    EXPECT_EQ(filesIn(dir_), before);
  }
  // The next download starts with a clean error.
  server_.set("enUS", cardsAnswer());
  EXPECT_EQ(service().download().LastError, "");
  EXPECT_TRUE(waitFor([&] { return service().getStatus().State != kStateDownloading; }));
  EXPECT_EQ(service().getStatus().LastError, "");
}

// A run killed during a download or a package write leaves temporary files; the next start
// removes them and keeps the package.
TEST_F(DataServiceTest, TemporaryFilesOfACutShortRunAreRemovedAtStart) {
  server_.set("enUS", cardsAnswer());
  ASSERT_EQ(downloadAndWait().State, kStateReady);
  const auto before = filesIn(dir_);
  svc_.reset();
  for (const char* name :
       {"cards.enUS.json.tmp", "pool.enUS.json.tmp", "meta.enUS.json.tmp-Zq81xA"}) {
    std::ofstream(dir_ / name) << std::string(1000, 'x');
  }
  std::ofstream(dir_ / "notes.txt") << "not ours";
  EXPECT_EQ(service().getStatus().State, kStateReady);
  EXPECT_TRUE(fs::exists(dir_ / "notes.txt"));
  fs::remove(dir_ / "notes.txt");
  EXPECT_EQ(filesIn(dir_), before);
}

// The real thing: a process killed outright in the middle of a download.
TEST_F(DataServiceTest, DownloadKilledMidwayLeavesTheOldPackageAndNoTemporaryFile) {
  server_.set("enUS", cardsAnswer());
  ASSERT_EQ(downloadAndWait().State, kStateReady);
  const auto before = filesIn(dir_);
  svc_.reset();
  Answer held = cardsAnswer("\"v2\"", kDate2);
  held.mode = Answer::Body::kChunked;
  held.hold = true;  // the first piece arrives, then the server waits
  server_.set("enUS", held);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    service().download();
    for (;;) ::pause();
  }
  const fs::path tmp = dir_ / "cards.enUS.json.tmp";
  const bool started = waitFor([&] {
    std::error_code ec;
    return fs::file_size(tmp, ec) > 0 && !ec;
  });
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  server_.release();
  ASSERT_TRUE(started) << "the download never wrote its temporary file";

  EXPECT_EQ(service().getStatus().State, kStateReady);
  EXPECT_FALSE(fs::exists(tmp));
  EXPECT_EQ(filesIn(dir_), before);
}

TEST_F(DataServiceTest, RunningDownloadWithoutLengthKeepsItsLocale) {
  Answer a = cardsAnswer();
  a.mode = Answer::Body::kChunked;
  a.hold = true;
  server_.set("enUS", a);
  service().download();
  // The server holds back everything after the first piece.
  ASSERT_TRUE(
      waitFor([&] { return service().getStatus().ReceivedBytes >= static_cast<int64_t>(kPiece); }));

  DataStatus mid = service().getStatus();
  EXPECT_EQ(mid.State, kStateDownloading);
  EXPECT_EQ(mid.TotalBytes, -1);
  EXPECT_EQ(mid.ReceivedBytes, static_cast<int64_t>(kPiece));
  EXPECT_TRUE(fs::exists(dir_ / "cards.enUS.json.tmp"));

  // A second Download starts nothing and reports the running one.
  DataStatus again = service().download();
  EXPECT_EQ(again.State, kStateDownloading);
  EXPECT_EQ(again.ReceivedBytes, mid.ReceivedBytes);
  EXPECT_EQ(again.TotalBytes, -1);

  locale_.set("zhCN");
  server_.release();
  ASSERT_TRUE(waitFor([&] { return service().getStatus().State != kStateDownloading; }));
  EXPECT_EQ(server_.requests("GET"), 1);
  EXPECT_TRUE(fs::exists(file("meta", "enUS")));
  EXPECT_FALSE(fs::exists(file("pool", "zhCN")));
  EXPECT_EQ(service().getStatus().State, kStateEmpty);  // zhCN has no package
  locale_.set("enUS");
  EXPECT_EQ(service().getStatus().State, kStateReady);
}

// The board minions are recorded with the ids set when the worker trims the list, which is
// after the transfer: a match list that changed meanwhile counts.
TEST_F(DataServiceTest, DownloadWritesTheBoardMinionsOfTheRecordedBoards) {
  Answer a = cardsAnswer();
  a.body = cardsWithOldMinions();
  server_.set("enUS", a);
  service().setRecordedBoardIDs({"TB_BaconUps_093", "M3", "NOT_IN_THE_LIST"});
  ASSERT_EQ(downloadAndWait().State, kStateReady);

  absl::StatusOr<std::vector<Minion>> written = readBoardMinionsFrom(dir_, "enUS");
  ASSERT_TRUE(written.ok()) << written.status();
  EXPECT_THAT(idsOf(*written), ::testing::ElementsAre("BG_OLD_t", "CFM_315"));
  EXPECT_EQ((*written)[1].Golden, (GoldenStats{"TB_BaconUps_093", 2, 2}));
  EXPECT_EQ(service().readBoardMinions(), *written);
  EXPECT_EQ(service().readPackage().boardMinions, *written);
  // Every minion card of the list by its tribes, asked for or not.
  std::vector<std::string> tribeIDs;
  for (const TribeGroup& g : service().readBoardTribes()) {
    tribeIDs.insert(tribeIDs.end(), g.IDs.begin(), g.IDs.end());
  }
  EXPECT_THAT(tribeIDs, ::testing::IsSupersetOf({"BG_OLD_t", "CFM_315", "GIL_681"}));
  EXPECT_EQ(service().readPackage().boardTribes, service().readBoardTribes());

  a.mode = Answer::Body::kChunked;
  a.hold = true;
  server_.set("enUS", a);
  service().download();
  ASSERT_TRUE(
      waitFor([&] { return service().getStatus().ReceivedBytes >= static_cast<int64_t>(kPiece); }));
  service().setRecordedBoardIDs({"GIL_681"});
  server_.release();
  ASSERT_TRUE(waitFor([&] { return service().getStatus().State != kStateDownloading; }));
  EXPECT_EQ(service().getStatus().LastError, "");
  EXPECT_THAT(idsOf(service().readBoardMinions()), ::testing::ElementsAre("BG_OLD_t", "GIL_681"));
}

// A download called off while the list arrives keeps the old package and no error, and the next
// one runs as usual.
TEST_F(DataServiceTest, CancelledDownloadKeepsTheOldPackageAndNoError) {
  server_.set("enUS", cardsAnswer());
  ASSERT_EQ(downloadAndWait().State, kStateReady);
  const auto before = filesIn(dir_);
  int ready = 0;
  service().setOnPoolReady([&ready] { ++ready; });
  Answer a = cardsAnswer("\"v2\"", kDate2);
  a.mode = Answer::Body::kChunked;
  a.hold = true;
  server_.set("enUS", a);
  service().cancelDownload();  // nothing runs: nothing happens
  service().download();
  ASSERT_TRUE(
      waitFor([&] { return service().getStatus().ReceivedBytes >= static_cast<int64_t>(kPiece); }));
  service().cancelDownload();
  ASSERT_TRUE(waitFor([&] { return service().getStatus().State != kStateDownloading; }));
  const DataStatus st = service().getStatus();
  EXPECT_EQ(st.State, kStateReady);
  EXPECT_EQ(st.LastError, "");
  EXPECT_EQ(filesIn(dir_), before);
  EXPECT_EQ(ready, 0);

  server_.release();
  server_.set("enUS", cardsAnswer("\"v2\"", kDate2));
  ASSERT_EQ(downloadAndWait().State, kStateReady);
  EXPECT_EQ(ready, 1);
}

// A second card list, told apart from the first by every name: a package read from a mix of
// the two shows both kinds.
std::shared_ptr<const std::string> secondCards() {
  static const auto bytes = [] {
    nlohmann::json cards = nlohmann::json::parse(*madeCards());
    for (auto& card : cards) card["name"] = card["name"].get<std::string>() + " v2";
    return std::make_shared<const std::string>(cards.dump());
  }();
  return bytes;
}

// Which package the data folder reads as: "v1", "v2", or why it reads as neither.
std::string packageRead(const fs::path& dir) {
  CurlHttpClient http{kUserAgent};  // asked nothing: only the files are read
  DataService svc(
      dir, [] { return std::string("enUS"); }, http, "http://127.0.0.1:9");
  const DataService::PackageRead r = svc.readPackage();
  if (r.status.State != kStateReady) return r.status.State;
  if (!r.pool.ok() || !r.spells.ok() || !r.heroes.ok()) return "lists unreadable";
  std::set<bool> second;
  for (const Minion& m : *r.pool) second.insert(m.Name.ends_with(" v2"));
  for (const Spell& sp : *r.spells) second.insert(sp.Name.ends_with(" v2"));
  for (const Hero& h : *r.heroes) second.insert(h.Name.ends_with(" v2"));
  for (const Hero& h : r.archive.Heroes) second.insert(h.Name.ends_with(" v2"));
  absl::StatusOr<DataMeta> meta = readDataMeta(dir, "enUS");
  if (!meta.ok()) return "no meta";
  if (second.size() != 1) return "mixed lists";
  const std::string lists = *second.begin() ? "v2" : "v1";
  if (meta->ETag != "\"" + lists + "\"") return "meta of another package";
  if (r.status.PoolCount != static_cast<int64_t>(r.pool->size())) return "counts of another";
  return lists;
}

// A write that fails anywhere in the package (a full disk, an I/O error) leaves the old package
// exactly as it was, with the error beside it, and removes every file the download wrote.
TEST_F(DataServiceTest, AFailedWriteKeepsTheOldPackageAndRemovesWhatItWrote) {
  server_.set("enUS", cardsAnswer());
  ASSERT_EQ(downloadAndWait().State, kStateReady);
  const auto before = filesIn(dir_);
  Answer second = cardsAnswer("\"v2\"", kDate2);
  second.body = secondCards();
  server_.set("enUS", second);
  // Seven files and the switch's note are written: each write fails once in its turn.
  for (int failAt = 0; failAt < 8; ++failAt) {
    SCOPED_TRACE("failing write " + std::to_string(failAt));
    std::atomic<int> writes{0};
    setFileOpHook([&](std::string_view op) {
      return op == "write" && writes++ == failAt ? absl::ResourceExhaustedError("disk full")
                                                 : absl::OkStatus();
    });
    DataStatus st = downloadAndWait();
    setFileOpHook({});
    EXPECT_EQ(st.State, kStateReady);
    EXPECT_EQ(st.DataDate, kDate1);
    EXPECT_THAT(st.LastError, HasSubstr("disk full"));
    EXPECT_EQ(filesIn(dir_), before);
  }
  EXPECT_EQ(packageRead(dir_), "v1");
}

// The kill-point sweep of a download: the process dies before each of its file operations in
// turn, over no package and over an older one. The next start reads the package wholly old,
// wholly new or, when there was none, not at all; never a mix, and nothing of the download is
// left beside it.
TEST_F(DataServiceTest, AKillAtAnyFileOperationLeavesOnePackage) {
  Answer second = cardsAnswer("\"v2\"", kDate2);
  second.body = secondCards();
  int kills = 0;
  for (const bool overOld : {false, true}) {
    for (int killAt = 0;; ++killAt) {
      SCOPED_TRACE(std::string(overOld ? "over v1" : "first download") + ", killed before " +
                   std::to_string(killAt));
      svc_.reset();
      fs::remove_all(dir_);
      if (overOld) {
        server_.set("enUS", cardsAnswer());
        ASSERT_EQ(downloadAndWait().State, kStateReady);
        svc_.reset();
      }
      const auto before = overOld ? filesIn(dir_) : std::map<std::string, std::string>{};
      server_.set("enUS", second);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        std::atomic<int> seen{0};
        setFileOpHook([&](std::string_view) {
          if (seen++ == killAt) ::raise(SIGKILL);
          return absl::OkStatus();
        });
        downloadAndWait();
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      if (WIFEXITED(status)) break;  // the download ran out of operations before this one
      ++kills;
      const std::string read = packageRead(dir_);
      EXPECT_TRUE(read == "v2" || read == (overOld ? "v1" : kStateEmpty)) << read;
      if (read == "v1") {
        EXPECT_EQ(filesIn(dir_), before);
      }
      std::set<std::string> names;
      for (const auto& [name, body] : filesIn(dir_)) names.insert(name);
      for (const std::string& name : names) {
        EXPECT_TRUE(name.ends_with(".enUS.json")) << name << " left beside the package";
      }
    }
  }
  EXPECT_GT(kills, 30);
}

TEST_F(DataServiceTest, EmptyDataDirectory) {
  DataService svc("", nullptr, http_, server_.base());
  const std::string noDir = locales::errText(locales::localizedError("errNoUserDataDir"));
  EXPECT_EQ(svc.localeOf(), "zhCN");
  EXPECT_EQ(svc.getStatus().State, kStateEmpty);
  EXPECT_EQ(svc.getStatus().LastError, noDir);
  svc.download();
  ASSERT_TRUE(waitFor([&] { return svc.getStatus().State != kStateDownloading; }));
  EXPECT_EQ(svc.getStatus().LastError, noDir);
  EXPECT_EQ(server_.requests("GET"), 0);
}

// --- Status from the files alone ------------------------------------------------------------

Minion minion(std::string id, std::string name, int64_t tier) {
  Minion m;
  m.ID = std::move(id);
  m.Name = std::move(name);
  m.TechLevel = tier;
  return m;
}

// Two minions, with one spell and one hero from the helpers below. The meta counts 2, 1 and 1 in
// the state table match these numbers.
std::vector<Minion> someMinions() { return {minion("BG_1", "A", 1), minion("BG_2", "B", 2)}; }

std::vector<Spell> someSpells() {
  Spell s;
  s.ID = "S";
  s.Name = "S";
  s.TechLevel = 1;
  return {s};
}

std::vector<Hero> someHeroes() {
  Hero h;
  h.ID = "H";
  h.Name = "H";
  return {h};
}

DataMeta metaOf(int64_t schema, std::string tag, std::string date, int64_t pool, int64_t spells,
                int64_t heroes) {
  DataMeta m;
  m.Schema = schema;
  m.ETag = std::move(tag);
  m.LastModified = std::move(date);
  // A fixed time whose offset differs from the fixture's zone, so a test can tell a stored text
  // from one formatted anew.
  m.DownloadedAt = "2026-12-01T11:00:00+01:00";
  m.PoolCount = pool;
  m.SpellCount = spells;
  m.HeroCount = heroes;
  return m;
}

TEST_F(DataServiceTest, StateFollowsTheFiles) {
  struct Case {
    const char* name;
    bool pool;
    const char* poolText;  // instead of a good pool file
    bool spells;
    bool heroes;
    bool meta;
    int64_t metaPool, metaSpells, metaHeroes;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"nothing", false, nullptr, false, false, false, 0, 0, 0, kStateEmpty},
      {"complete", true, nullptr, true, true, true, 2, 1, 1, kStateReady},
      {"pool without meta", true, nullptr, true, true, false, 0, 0, 0, kStateInvalid},
      {"meta counts no pool", true, nullptr, true, true, true, 0, 1, 1, kStateInvalid},
      {"meta counts no pool, no pool", false, nullptr, false, false, true, 0, 1, 1, kStateEmpty},
      {"meta without pool", false, nullptr, true, true, true, 2, 1, 1, kStateInvalid},
      {"corrupt pool", true, "[{\"id\": 3", true, true, true, 2, 1, 1, kStateInvalid},
      {"empty pool", true, "[]", true, true, true, 2, 1, 1, kStateInvalid},
      {"spells counted, missing", true, nullptr, false, true, true, 2, 1, 1, kStateInvalid},
      {"heroes counted, missing", true, nullptr, true, false, true, 2, 1, 1, kStateInvalid},
      {"old package without spells and heroes", true, nullptr, false, false, true, 2, 0, 0,
       kStateReady},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (c.pool) {
      ASSERT_TRUE(c.poolText ? writeFileAtomic(file("pool"), c.poolText).ok()
                             : writePoolFile(dir_, "enUS", someMinions()).ok());
    }
    if (c.spells) {
      ASSERT_TRUE(writeSpellsFile(dir_, "enUS", someSpells()).ok());
    }
    if (c.heroes) {
      ASSERT_TRUE(writeHeroesFile(dir_, "enUS", someHeroes()).ok());
    }
    if (c.meta) {
      DataMeta m = metaOf(6, "", kDate1, c.metaPool, c.metaSpells, c.metaHeroes);
      ASSERT_TRUE(writeMetaFile(dir_, "enUS", m).ok());
    }
    DataStatus st = service().getStatus();
    EXPECT_EQ(st.State, c.want);
    if (st.State == kStateReady) {
      EXPECT_EQ(st.PoolCount, c.metaPool);
      EXPECT_EQ(st.DataDate, kDate1);
      EXPECT_EQ(st.DownloadedAt, "2026-12-01T11:00:00+01:00");
    } else {
      EXPECT_EQ(st.PoolCount, 0);
      EXPECT_EQ(st.DataDate, "");
    }
  }
}

// --- Update check -----------------------------------------------------------------------------

TEST(ByteFormat, SizesAndProgress) {
  // Zero and negative sizes show as a dash. Below 1048576 bytes the size is cut down to whole KB,
  // so 1048575 gives 1023 KB; from there on it has one decimal, as 11010048 / 1048576 = 10.5.
  const std::pair<int64_t, std::string> sizes[] = {
      {-5, "—"},
      {0, "—"},
      {1000, "0 KB"},
      {1024, "1 KB"},
      {1048575, "1023 KB"},
      {1048576, "1.0 MB"},
      {11010048, "10.5 MB"},
  };
  for (const auto& [n, want] : sizes) EXPECT_EQ(formatBytes(n), want) << n;
  // 3355443 of 11010048 bytes is 30.4 percent, shown as 30. An unknown total gives a dash and 0%,
  // and a count beyond the total stops at 100%.
  EXPECT_EQ(progressLabel(3355443, 11010048), "3.2 MB / 10.5 MB · 30%");
  EXPECT_EQ(progressLabel(2048, 0), "2 KB / — · 0%");
  EXPECT_EQ(progressLabel(3 << 20, 1 << 20), "3.0 MB / 1.0 MB · 100%");
}

// An older schema is outdated whatever the server says. Otherwise the tags are compared without
// their W/ prefix, then the dates, and a difference in either one means an update. A server that
// sends neither header gives no reason for one.
TEST(UpdateRuleTest, Cases) {
  struct Case {
    const char* name;
    int64_t schema;
    const char* localTag;
    const char* localDate;
    // Both remote values empty means the server told nothing. An empty tag beside a date is
    // different: it no longer matches the local tag, so "tag gone" counts as an update.
    const char* remoteTag;
    const char* remoteDate;
    bool want;
  };
  const Case cases[] = {
      {"same", 6, "\"a\"", kDate1, "\"a\"", kDate1, false},
      {"old schema, same", 5, "\"a\"", kDate1, "\"a\"", kDate1, true},
      {"old schema, server silent", 5, "\"a\"", kDate1, "", "", true},
      {"server silent", 6, "\"a\"", kDate1, "", "", false},
      {"weak local", 6, "W/\"a\"", kDate1, "\"a\"", kDate1, false},
      {"weak remote", 6, "\"a\"", kDate1, "W/\"a\"", kDate1, false},
      {"new tag", 6, "\"a\"", kDate1, "\"b\"", kDate1, true},
      {"new date", 6, "\"a\"", kDate1, "\"a\"", kDate2, true},
      {"only a date, same", 6, "", kDate1, "", kDate1, false},
      {"tag gone", 6, "\"a\"", kDate1, "", kDate1, true},
  };
  for (const Case& c : cases) {
    DataMeta meta = metaOf(c.schema, c.localTag, c.localDate, 1, 0, 0);
    EXPECT_EQ(updateAvailable(c.remoteTag, c.remoteDate, meta), c.want) << c.name;
  }
}

// Starts from a package written by hand instead of a download, so the service has no remembered
// response headers until the test calls CheckUpdate.
class CheckUpdateTest : public DataServiceTest {
 protected:
  // A ready package of `locale` made by hand.
  void writePackage(int64_t schema, const std::string& tag, const std::string& date,
                    const std::string& locale = "enUS") {
    fs::create_directories(dir_);
    ASSERT_TRUE(writePoolFile(dir_, locale, someMinions()).ok());
    // Spells and heroes are counted as 0, so the pool and meta files alone make the package ready.
    DataMeta m = metaOf(schema, tag, date, 2, 0, 0);
    ASSERT_TRUE(writeMetaFile(dir_, locale, m).ok());
  }
};

TEST_F(CheckUpdateTest, OldSchemaIsOutdatedOnlyAfterACheck) {
  writePackage(5, "\"a\"", kDate1);
  server_.set("enUS", headAnswer("\"a\"", kDate1));
  EXPECT_FALSE(service().getStatus().UpdateAvailable);
  auto st = service().checkUpdate();
  ASSERT_TRUE(st.ok()) << st.status();
  EXPECT_EQ(st->State, kStateReady);
  EXPECT_TRUE(st->UpdateAvailable);
  EXPECT_EQ(server_.requests("HEAD"), 1);
  EXPECT_EQ(server_.requests("GET"), 0);
}

TEST_F(CheckUpdateTest, WeakLocalTagMatchesTheStrongRemoteOne) {
  writePackage(6, "W/\"a\"", kDate1);
  server_.set("enUS", headAnswer("\"a\"", kDate1));
  auto st = service().checkUpdate();
  ASSERT_TRUE(st.ok()) << st.status();
  EXPECT_FALSE(st->UpdateAvailable);
}

TEST_F(CheckUpdateTest, SilentServerNeverOutdatesACurrentPackage) {
  writePackage(6, "\"a\"", kDate1);
  server_.set("enUS", headAnswer("", ""));
  auto st = service().checkUpdate();
  ASSERT_TRUE(st.ok()) << st.status();
  EXPECT_FALSE(st->UpdateAvailable);
  EXPECT_EQ(st->DataDate, kDate1);  // the server named no date: the local one stays
}

TEST_F(CheckUpdateTest, NewerListShowsTheServersDateForItsLocaleOnly) {
  writePackage(6, "\"a\"", kDate1);
  writePackage(6, "\"z\"", kDate1, "zhCN");
  server_.set("enUS", headAnswer("\"b\"", kDate2));
  auto st = service().checkUpdate();
  ASSERT_TRUE(st.ok()) << st.status();
  EXPECT_TRUE(st->UpdateAvailable);
  EXPECT_EQ(st->DataDate, kDate2);

  // After a language change the remembered headers belong to the other locale.
  locale_.set("zhCN");
  DataStatus zh = service().getStatus();
  EXPECT_FALSE(zh.UpdateAvailable);
  EXPECT_EQ(zh.DataDate, kDate1);
  locale_.set("enUS");
  EXPECT_TRUE(service().getStatus().UpdateAvailable);
}

TEST_F(CheckUpdateTest, FailedCheckChangesNothing) {
  writePackage(6, "\"a\"", kDate1);
  server_.set("enUS", headAnswer("\"b\"", kDate2));
  ASSERT_TRUE(service().checkUpdate().ok());

  Answer missing = headAnswer("\"c\"", "Wed, 09 Dec 2026 10:00:00 GMT");
  missing.status = 404;
  server_.set("enUS", missing);
  auto st = service().checkUpdate();
  ASSERT_FALSE(st.ok());
  auto info = locales::localizedErrorInfo(st.status());
  ASSERT_TRUE(info.has_value()) << st.status();
  EXPECT_EQ(info->key, "errRemoteStatus");
  EXPECT_EQ(std::get<int64_t>(info->args.at("code")), 404);

  DataStatus now = service().getStatus();
  EXPECT_TRUE(now.UpdateAvailable);
  EXPECT_EQ(now.DataDate, kDate2);  // still the "b" check's
  EXPECT_EQ(now.LastError, "");     // checks do not record errors
}

TEST_F(CheckUpdateTest, TransportErrorComesBackAsItIs) {
  std::string base;
  { base = testing::LocalHttpServer().base(); }  // nobody listens there any more
  DataService svc(dir_, nullptr, http_, base);
  auto st = svc.checkUpdate();
  EXPECT_EQ(st.status().code(), absl::StatusCode::kUnavailable) << st.status();
  EXPECT_FALSE(locales::localizedErrorInfo(st.status()).has_value());
}

TEST_F(DataServiceTest, ReadOperationsUseTheCurrentLocale) {
  fs::create_directories(dir_);
  ASSERT_TRUE(writePoolFile(dir_, "jaJP", someMinions()).ok());
  auto missing = service().readPool();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(locales::localizedErrorInfo(missing.status())->key, "errPackageNotDownloaded");
  locale_.set("jaJP");
  auto pool = service().readPool();
  ASSERT_TRUE(pool.ok()) << pool.status();
  EXPECT_EQ(*pool, someMinions());
  auto spells = service().readSpells();
  ASSERT_FALSE(spells.ok());
  EXPECT_EQ(locales::localizedErrorInfo(spells.status())->key, "errPackageNoSpells");
  EXPECT_TRUE(service().readHeroArchive().Heroes.empty());
}

}  // namespace
}  // namespace mirkle

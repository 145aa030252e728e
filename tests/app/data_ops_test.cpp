#include "app/data_ops.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>

#include <gtest/gtest.h>

#include "absl/synchronization/mutex.h"
#include "app/background_tasks.h"
#include "app/pool_ops.h"
#include "data/data_service.h"
#include "data/package_files.h"
#include "settings/settings.h"
#include "support/callback_host.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

// Records the card lists asked for and refuses them, as an unreachable server would.
class RecordingHttp : public HttpClient {
 public:
  // Leaves no record, so the counts in the tests are of file downloads alone.
  absl::StatusOr<HttpResponse> head(const std::string&, absl::Duration, std::stop_token) override {
    return absl::UnavailableError("offline");
  }
  absl::StatusOr<HttpResponse> getToFile(const std::string& url, const fs::path&, absl::Duration,
                                         int64_t, const HttpProgress&, std::stop_token) override {
    absl::MutexLock lock(&mu);
    urls.push_back(url);
    return absl::UnavailableError("offline");
  }
  // Returns a copy, which the caller can read after the lock is released.
  std::vector<std::string> requested() {
    absl::MutexLock lock(&mu);
    return urls;
  }

  absl::Mutex mu;
  std::vector<std::string> urls ABSL_GUARDED_BY(mu);
};

class EnsureLocalePackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("ensure_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs ensureLocalePackage with tasks that finish before it returns.
  void ensure(DataService& data) {
    App a = newApp(Settings{});
    a.data = &data;
    test_support::CallbackHost host;
    host.onPost = [this](std::function<void()> fn) {
      ++posts_;
      fn();
    };
    BackgroundTasks tasks;
    host.onRunTask = [&](Host::Task t) { tasks.start(std::move(t)); };
    a.host = &host;
    ensureLocalePackage(a);
  }

  // The assertions need a void function, and a failing one leaves only this helper: the test
  // itself goes on. Tests that rely on the package therefore check its state or the loaded pool.
  void writeReadyPackage(const std::string& locale) {
    std::vector<Minion> pool = {{.ID = "BGS_004", .Name = "Wrath Weaver", .TechLevel = 1}};
    std::vector<Spell> spells = {{.ID = "BG28_500", .Name = "Spell", .TechLevel = 1}};
    std::vector<Hero> heroes = {{.ID = "TB_BaconShop_HERO_01", .Name = "Hero"}};
    ASSERT_TRUE(writePoolFile(dir_, locale, pool).ok());
    ASSERT_TRUE(writeSpellsFile(dir_, locale, spells).ok());
    ASSERT_TRUE(writeHeroesFile(dir_, locale, heroes).ok());
    // The counts match the one-entry lists written above.
    ASSERT_TRUE(
        writeMetaFile(dir_, locale, {.Schema = 6, .PoolCount = 1, .SpellCount = 1, .HeroCount = 1})
            .ok());
  }

  fs::path dir_;
  std::atomic<int> posts_ = 0;
};

TEST_F(EnsureLocalePackageTest, MissingPackageOfTheShownLocaleIsDownloaded) {
  RecordingHttp http;
  {
    DataService data(
        dir_, [] { return std::string("jaJP"); }, http, "http://127.0.0.1:9");
    ensure(data);
  }  // the service joins its download worker
  // One URL is expected, not one per list, as the first request is already refused. The assertion
  // also guards the index below.
  ASSERT_EQ(http.requested().size(), 1u);
  EXPECT_NE(http.requested()[0].find("/jaJP/"), std::string::npos) << http.requested()[0];
  EXPECT_EQ(posts_, 1);
}

TEST_F(EnsureLocalePackageTest, ReadyPackageStartsNothing) {
  writeReadyPackage("enUS");
  RecordingHttp http;
  {
    DataService data(
        dir_, [] { return std::string("enUS"); }, http, "http://127.0.0.1:9");
    ASSERT_EQ(data.getStatus().State, kStateReady);
    ensure(data);
  }
  EXPECT_TRUE(http.requested().empty());
  EXPECT_EQ(posts_, 0);
}

TEST_F(EnsureLocalePackageTest, CorruptPackageIsDownloadedAgain) {
  writeReadyPackage("zhCN");
  fs::resize_file(dir_ / "pool.zhCN.json", 5);  // cut short
  RecordingHttp http;
  {
    DataService data(dir_, nullptr, http, "http://127.0.0.1:9");
    ASSERT_EQ(data.getStatus().State, kStateInvalid);
    ensure(data);
  }
  EXPECT_EQ(http.requested().size(), 1u);
}

// refreshPool reads the same package files.
using RefreshPoolTest = EnsureLocalePackageTest;

TEST_F(RefreshPoolTest, FilterThePoolNoLongerOffersIsClearedAndSaved) {
  writeReadyPackage("enUS");
  RecordingHttp http;
  DataService data(
      dir_, [] { return std::string("enUS"); }, http, "http://127.0.0.1:9");
  App a = newApp(Settings{});
  a.data = &data;
  a.settingsPath = dir_ / "settings.json";
  std::vector<char32_t> glyphs;
  test_support::CallbackHost host;
  host.onAddGlyphs = [&](const std::vector<char32_t>& cps) { glyphs = cps; };
  a.host = &host;

  // The neutral tribe is never looked up, so it is neither cleared nor saved.
  a.compendiumPage.filter.race = neutralRaceValue;
  refreshPool(a);
  ASSERT_EQ(a.cards.pool.size(), 1u);
  EXPECT_EQ(a.compendiumPage.filter.race, neutralRaceValue);
  EXPECT_FALSE(fs::exists(a.settingsPath));
  EXPECT_FALSE(glyphs.empty());

  a.compendiumPage.filter.race = "MURLOC";
  a.compendiumPage.filter.tier = 3;
  refreshPool(a);
  EXPECT_EQ(a.compendiumPage.filter.race, "");
  EXPECT_EQ(a.compendiumPage.filter.tier, 3);
  EXPECT_EQ(loadSettings(a.settingsPath).Filters, a.compendiumPage.filter.persisted());

  // Without spells the other lists still load and the failure is kept for the page.
  fs::remove(dir_ / "spells.enUS.json");
  refreshPool(a);
  EXPECT_EQ(a.cards.pool.size(), 1u);
  EXPECT_TRUE(a.cards.spells.empty());
  EXPECT_FALSE(a.cards.spellErr.ok());
}

TEST_F(RefreshPoolTest, ResetKeepsViewAndModeAndEmptiesTheSearch) {
  App a = newApp(Settings{});
  a.settingsPath = dir_ / "settings.json";
  setFilters(a, "spells", "duos", 4, "BEAST", "TAUNT");
  a.compendiumPage.search = "wrath";
  resetFilters(a);
  EXPECT_EQ(a.compendiumPage.filter,
            (FilterState{.view = "spells", .mode = "duos", .tier = 0, .race = "", .mechanic = ""}));
  EXPECT_EQ(a.compendiumPage.search, "");
  EXPECT_EQ(filtersFromSettings(loadSettings(a.settingsPath).Filters), a.compendiumPage.filter);
}

TEST(BackgroundTasksTest, StoppingWakesASleepingTask) {
  // Outlives the tasks below, which write to it until their scope ends.
  std::atomic<int> woke = 0;
  {
    BackgroundTasks tasks;
    tasks.start([&](const std::stop_token& stop) {
      if (!BackgroundTasks::sleepFor(stop, absl::Hours(1))) ++woke;
    });
  }  // would hang for an hour if the stop did not wake it
  EXPECT_EQ(woke, 1);
  // A default token can never be stopped, so the sleep runs its full millisecond and returns true;
  // the stopped one above returned false.
  EXPECT_TRUE(BackgroundTasks::sleepFor(std::stop_token(), absl::Milliseconds(1)));
}

}  // namespace
}  // namespace mirkle

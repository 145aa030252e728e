#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/package_files.h"
#include "images/bitmap_store.h"
#include "images/image_cache.h"
#include "images/test_art.h"
#include "locales/apperr.h"
#include "platform/atomic_file.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;
using testing::artPNG;
using ::testing::ElementsAre;

// An error without localized info gives "", so it cannot pass for one of the expected keys.
std::string errorKey(const absl::Status& st) {
  std::optional<locales::LocalizedErrorInfo> info = locales::localizedErrorInfo(st);
  return info ? info->key : "";
}

class PrefetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) /
            ("prefetch_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted earlier run may have left, since leftover images would count as
    // cached.
    fs::remove_all(root_);
    fs::create_directories(dataDir());
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path dataDir() const { return root_ / "data"; }
  fs::path cacheDir() const { return root_ / "cache" / "img"; }

  // A package of `minions` + 2 spells + 2 heroes in `locale`, all served by the art server.
  void writePackage(const std::string& locale, int minions, bool spells = true, int delayMs = 0) {
    std::vector<Minion> pool;
    for (int i = 0; i < minions; ++i) pool.push_back(Minion{.ID = "BG_M" + std::to_string(i)});
    // An entry without an ID must be left out of every count: 20 minions, 2 spells and 2 heroes
    // make 24 images, not 25.
    pool.push_back(Minion{.ID = ""});
    // A failed ASSERT here leaves only this helper; the calling test carries on.
    ASSERT_TRUE(writePoolFile(dataDir(), locale, pool).ok());
    if (spells) {
      ASSERT_TRUE(
          writeSpellsFile(dataDir(), locale, {Spell{.ID = "BG_S0"}, Spell{.ID = "BG_S1"}}).ok());
    }
    ASSERT_TRUE(writeHeroesFile(dataDir(), locale,
                                {Hero{.ID = "BG_H0", .HeroPower = HeroPower{.ID = "BG_HP0"}},
                                 Hero{.ID = "BG_H1"}})
                    .ok());
    absl::StatusOr<std::vector<std::string>> ids = dataImageIDs(dataDir(), locale);
    ASSERT_TRUE(ids.ok()) << ids.status();
    for (const std::string& id : *ids) {
      // The seed is the length of the ID, so IDs of equal length share the same picture. A delay
      // above zero is also what makes hold() work, because the server checks it only for delayed
      // answers.
      server_.serve(id, artPNG(60, 80, 0, static_cast<uint32_t>(id.size())), delayMs);
    }
  }

  std::unique_ptr<ImageCache> newCache(const std::string& locale = "zhCN") {
    auto cache = std::make_unique<ImageCache>(cacheDir(), dataDir(), http_, server_.endpoint());
    cache->setHsLocale([locale] { return locale; });
    return cache;
  }

  // Polls until the run is over; a hung run fails the test instead of hanging it.
  ImageStatus waitIdle(ImageCache& cache) {
    for (int i = 0; i < 1000; ++i) {
      ImageStatus st = cache.getImageStatus();
      if (st.State == kImageStateIdle) return st;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "prefetch did not end";
    return cache.getImageStatus();
  }

  fs::path root_;
  CurlHttpClient http_{kUserAgent};
  testing::ArtServer server_;
};

TEST_F(PrefetchTest, ImageIDsInPackageOrder) {
  writePackage("enUS", 2);
  absl::StatusOr<std::vector<std::string>> ids = dataImageIDs(dataDir(), "enUS");
  ASSERT_TRUE(ids.ok()) << ids.status();
  // No empty IDs, no hero powers, no golden versions.
  EXPECT_THAT(*ids, ElementsAre("BG_M0", "BG_M1", "BG_S0", "BG_S1", "BG_H0", "BG_H1"));
  // The spells file is optional and the list simply closes up without it, while a locale with no
  // files at all is an error.
  fs::remove(dataDir() / "spells.enUS.json");
  EXPECT_THAT(*dataImageIDs(dataDir(), "enUS"), ElementsAre("BG_M0", "BG_M1", "BG_H0", "BG_H1"));
  EXPECT_FALSE(dataImageIDs(dataDir(), "zhCN").ok());
}

TEST_F(PrefetchTest, FetchesTheWholePackageAndCountsFailures) {
  writePackage("enUS", 20);
  server_.serve("BG_M3", testing::ServedArt{"", 404, 0, false});
  server_.serve("BG_M7", "not a png");
  auto cache = newCache("enUS");
  absl::StatusOr<ImageStatus> started = cache->prefetchPool();
  ASSERT_TRUE(started.ok()) << started.status();
  ImageStatus st = waitIdle(*cache);
  EXPECT_EQ(st.TotalCount, 24);
  EXPECT_EQ(st.CachedCount, 22);
  EXPECT_EQ(st.FailedCount, 2);
  EXPECT_FALSE(st.LastError.empty());
  EXPECT_EQ(st.CacheBytes, cache->scanCache().bytes);
  EXPECT_GT(st.CacheBytes, 0);
  EXPECT_LE(server_.maxConcurrent(), kPrefetchWorkers);

  // A new run skips what is cached and tries the failures again, counting them afresh.
  ASSERT_TRUE(cache->prefetchPool().ok());
  st = waitIdle(*cache);
  EXPECT_EQ(st.FailedCount, 2);
  EXPECT_EQ(server_.requests("BG_M3"), 2);
  EXPECT_EQ(server_.requests("BG_M0"), 1);
}

TEST_F(PrefetchTest, AFullCacheHandsOutNothing) {
  writePackage("zhCN", 5);
  auto cache = newCache();
  const std::vector<std::string> ids = *dataImageIDs(dataDir(), "zhCN");
  for (const std::string& id : ids) {
    ASSERT_TRUE(writeFileAtomic(cache->artPath(id), artPNG(8, 8)).ok());
  }
  ASSERT_TRUE(cache->prefetchPool().ok());
  ImageStatus st = waitIdle(*cache);
  EXPECT_EQ(server_.totalRequests(), 0);
  EXPECT_EQ(st.CachedCount, st.TotalCount);
  EXPECT_EQ(st.TotalCount, 9);
}

TEST_F(PrefetchTest, SecondStartDuringARunStartsNothing) {
  writePackage("zhCN", 12, true, 100);
  auto cache = newCache();
  ASSERT_TRUE(cache->prefetchPool().ok());
  absl::StatusOr<ImageStatus> again = cache->prefetchPool();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->State, kImageStatePrefetching);
  ImageStatus st = waitIdle(*cache);
  EXPECT_EQ(st.CachedCount, 16);
  const std::vector<std::string> ids = *dataImageIDs(dataDir(), "zhCN");
  for (const std::string& id : ids) {
    EXPECT_EQ(server_.requests(id), 1) << id;
  }
}

TEST_F(PrefetchTest, CancellingCountsNoFailures) {
  writePackage("zhCN", 40, true, 300);
  server_.hold();  // the first fetches stay in flight until the cancel
  auto cache = newCache();
  ASSERT_TRUE(cache->prefetchPool().ok());
  ASSERT_TRUE(server_.waitForWaiting(kPrefetchWorkers));
  cache->cancelPrefetch();
  server_.release();
  ImageStatus st = waitIdle(*cache);
  EXPECT_EQ(st.FailedCount, 0);
  EXPECT_EQ(st.LastError, "");
  EXPECT_LT(st.CachedCount, st.TotalCount);
  EXPECT_EQ(server_.totalRequests(), kPrefetchWorkers);
  // No half-written files from the aborted requests.
  for (const auto& e : fs::directory_iterator(cacheDir())) {
    EXPECT_FALSE(e.path().filename().string().starts_with(".fetch-")) << e.path();
  }
}

// Cards on screen whose art the prefetch was fetching when it was cancelled: their loads, which
// waited on those fetches, make their own, and every card is shown once the server answers.
TEST_F(PrefetchTest, CardsShownDuringACancelledPrefetchStillGetTheirArt) {
  writePackage("zhCN", 12, true, 300);
  server_.hold();
  auto cache = newCache();
  std::mutex mu;
  std::vector<std::function<void()>> posted;
  BitmapStore store(*cache, [](const RgbaImage& img) -> absl::StatusOr<Bitmap> {
    return Bitmap{1, img.width, img.height};
  });
  store.setUpdate([&](std::function<void()> fn) {
    std::lock_guard lock(mu);
    posted.push_back(std::move(fn));
  });
  ASSERT_TRUE(cache->prefetchPool().ok());
  ASSERT_TRUE(server_.waitForWaiting(kPrefetchWorkers));
  std::vector<std::string> shown;
  for (int i = 0; i < kPrefetchWorkers; ++i) shown.push_back("BG_M" + std::to_string(i));
  store.warm(shown);
  cache->cancelPrefetch();
  server_.release();
  store.waitForLoaders();
  {
    std::lock_guard lock(mu);
    for (auto& fn : posted) fn();
  }
  for (const std::string& id : shown) EXPECT_TRUE(store.get(id).has_value()) << id;
}

TEST_F(PrefetchTest, WithoutAPackageNothingIsCountedOrStarted) {
  auto cache = newCache();
  ASSERT_TRUE(writeFileAtomic(cacheDir() / "BG_M0.png", artPNG(8, 8)).ok());
  ImageStatus st = cache->getImageStatus();
  EXPECT_EQ(st, (ImageStatus{.State = "idle"}));
  EXPECT_EQ(errorKey(cache->prefetchPool().status()), "errImagesNotReady");
  // Another locale's package does not count either.
  writePackage("enUS", 3);
  EXPECT_EQ(errorKey(cache->prefetchPool().status()), "errImagesNotReady");

  ImageCache disabled("", dataDir(), http_, server_.endpoint());
  EXPECT_EQ(errorKey(disabled.prefetchPool().status()), "errNoUserDataDir");
  EXPECT_EQ(server_.totalRequests(), 0);
}

TEST_F(PrefetchTest, MissingSpellsStillPrefetchesMinionsAndHeroes) {
  writePackage("zhCN", 4, false);
  auto cache = newCache();
  ASSERT_TRUE(cache->prefetchPool().ok());
  ImageStatus st = waitIdle(*cache);
  EXPECT_EQ(st.TotalCount, 6);
  EXPECT_EQ(st.CachedCount, 6);
  EXPECT_TRUE(fs::exists(cache->artPath("BG_H1")));
}

TEST_F(PrefetchTest, DestroyingTheCacheStopsARun) {
  writePackage("zhCN", 40, true, 300);
  server_.hold();
  auto cache = newCache();
  ASSERT_TRUE(cache->prefetchPool().ok());
  ASSERT_TRUE(server_.waitForWaiting(kPrefetchWorkers));
  cache.reset();  // must return while its fetches are in flight, not wait for all 44 cards
  EXPECT_EQ(server_.totalRequests(), kPrefetchWorkers);
  server_.release();
}

}  // namespace
}  // namespace mirkle

#include "images/image_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "data/package_files.h"
#include "images/test_art.h"
#include "platform/atomic_file.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;
using testing::artPNG;
using ::testing::HasSubstr;

constexpr int64_t kMiB = int64_t{1} << 20;

class ImageCacheTest : public ::testing::Test {
 protected:
  // The data directory is created but the cache directory is not, so a test decides whether a
  // cache starts on a missing directory or on one it filled beforehand.
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) /
            ("image_cache_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "data");
    cacheDir_ = root_ / "cache" / "img";
  }
  // Caches are locals of the test bodies, so they are destroyed before their directory is removed
  // here.
  void TearDown() override { fs::remove_all(root_); }

  std::unique_ptr<ImageCache> newCache() {
    return std::make_unique<ImageCache>(cacheDir_, root_ / "data", http_, server_.endpoint());
  }

  // The art files (marker files start with a dot).
  std::vector<std::string> cacheFiles() {
    std::vector<std::string> names;
    // The iterator throws if the directory is missing, so a cache must have been constructed
    // first; its constructor creates the directory.
    for (const auto& e : fs::directory_iterator(cacheDir_)) {
      const std::string name = e.path().filename().string();
      if (!name.starts_with(".")) names.push_back(name);
    }
    // Directory order is unspecified, and callers compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
  fs::path cacheDir_;
  CurlHttpClient http_{kUserAgent};
  testing::ArtServer server_;
};

TEST_F(ImageCacheTest, StoresFetchedArtTrimmedAndScaled) {
  const std::string plain = artPNG(300, 300);
  server_.serve("BG_PLAIN", plain);
  server_.serve("BG36_367", artPNG(512, 700));
  auto cache = newCache();
  ASSERT_TRUE(cache->ensureLazy("BG_PLAIN").ok());
  ASSERT_TRUE(cache->ensureLazy("BG36_367").ok());
  EXPECT_EQ(cache->artPath("BG36_367"), cacheDir_ / "BG36_367.png");

  absl::StatusOr<std::string> stored = readFile(cache->artPath("BG_PLAIN"));
  ASSERT_TRUE(stored.ok());
  EXPECT_TRUE(*stored == plain);  // byte for byte
  stored = readFile(cache->artPath("BG36_367"));
  ASSERT_TRUE(stored.ok());
  absl::StatusOr<RgbaImage> img = decodePNG(*stored);
  ASSERT_TRUE(img.ok());
  EXPECT_EQ(img->width, 234);
  EXPECT_EQ(img->height, 320);

  // Cached now: no second request.
  ASSERT_TRUE(cache->ensureLazy("BG36_367").ok());
  EXPECT_EQ(server_.requests("BG36_367"), 1);
  // No body files are left behind.
  EXPECT_THAT(cacheFiles(), ::testing::ElementsAre("BG36_367.png", "BG_PLAIN.png"));
}

TEST_F(ImageCacheTest, SimultaneousRequestsMakeOneFetch) {
  server_.serve("BG_SLOW", artPNG(200, 280), 300);
  auto cache = newCache();
  std::vector<absl::Status> results(4);
  std::vector<std::thread> callers;
  for (size_t i = 0; i < results.size(); ++i) {
    callers.emplace_back([&, i] { results[i] = cache->ensureLazy("BG_SLOW"); });
  }
  for (auto& t : callers) t.join();
  for (const absl::Status& st : results) EXPECT_TRUE(st.ok()) << st;
  EXPECT_EQ(server_.requests("BG_SLOW"), 1);
}

// Waiters learn how the fetch they waited for failed: art the host does not have (NotFound),
// or a failure that may pass (Unavailable).
TEST_F(ImageCacheTest, WaitersOfAFailedFetchGetFetchFailed) {
  server_.serve("BG_GONE", testing::ServedArt{"", 404, 300, false});
  server_.serve("BG_BUSY", testing::ServedArt{"", 503, 300, false});
  auto cache = newCache();
  for (const char* id : {"BG_GONE", "BG_BUSY"}) {
    SCOPED_TRACE(id);
    std::vector<absl::Status> results(2);
    std::vector<std::thread> callers;
    for (size_t i = 0; i < results.size(); ++i) {
      callers.emplace_back([&, i] { results[i] = cache->ensureLazy(id); });
    }
    for (auto& t : callers) t.join();
    EXPECT_EQ(server_.requests(id), 1);  // one caller fetched, the other waited for it
    std::vector<std::string> messages;
    for (const absl::Status& st : results) {
      messages.emplace_back(st.message());
      EXPECT_EQ(absl::IsNotFound(st), std::string_view(id) == "BG_GONE") << st;
    }
    const std::string fetched =
        std::string_view(id) == "BG_GONE" ? "cdn status 404" : "cdn status 503";
    const std::string waited = std::string_view(id) == "BG_GONE" ? kErrArtMissing : kErrFetchFailed;
    EXPECT_THAT(messages, ::testing::UnorderedElementsAre(fetched, waited));
  }
  // Nothing is remembered: the next request tries again.
  EXPECT_EQ(cache->ensureLazy("BG_GONE").message(), "cdn status 404");
  EXPECT_EQ(server_.requests("BG_GONE"), 2);
}

TEST_F(ImageCacheTest, InvalidIDsNeverBecomeFilesOrRequests) {
  auto cache = newCache();
  const std::string tooLong(65, 'A');
  for (const std::string& id :
       {std::string("BG/../x"), std::string("a/b"), std::string("BG.png"), std::string(".."),
        std::string(""), tooLong, std::string("BG 1"), std::string("BG\xc3\xa9")}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(cache->ensureLazy(id).message(), "image cache unavailable");
    EXPECT_TRUE(cache->artPath(id).empty());
  }
  EXPECT_EQ(server_.totalRequests(), 0);
  EXPECT_THAT(cacheFiles(), ::testing::IsEmpty());
  EXPECT_TRUE(isValidCardID(std::string(64, 'z')));
  EXPECT_TRUE(isValidCardID("BG_36-a9"));
}

TEST_F(ImageCacheTest, DisabledCacheRefusesEverything) {
  // A file where the directory should be: the cache cannot be created.
  fs::create_directories(root_ / "cache");
  ASSERT_TRUE(writeFileAtomic(root_ / "cache" / "img", "x").ok());
  server_.serve("BG_A", artPNG(10, 10));
  for (const fs::path& dir : {fs::path(), cacheDir_}) {
    ImageCache cache(dir, root_ / "data", http_, server_.endpoint());
    EXPECT_FALSE(cache.enabled());
    EXPECT_EQ(cache.ensureLazy("BG_A").message(), "image cache unavailable");
    EXPECT_TRUE(cache.artPath("BG_A").empty());
  }
  EXPECT_EQ(server_.totalRequests(), 0);
}

TEST_F(ImageCacheTest, BadAnswersStoreNothing) {
  const std::string good = artPNG(100, 140);
  server_.serve("BG_500", testing::ServedArt{good, 500, 0, false});
  server_.serve("BG_HTML", "<html>busy</html>");
  server_.serve("BG_CUT", good.substr(0, good.size() / 2));
  server_.serve("BG_DROP", testing::ServedArt{good, 200, 0, true});
  // A valid PNG of pure noise, over 4 MiB: the transfer is cut at the cap.
  RgbaImage noise = testing::makeArt(1100, 1100);
  uint32_t x = 12345;
  for (uint8_t& b : noise.pixels) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  const std::string huge = testing::encodeOrDie(noise);
  ASSERT_GT(huge.size(), kMaxArtBodyBytes);
  ASSERT_TRUE(scalePNG(huge).ok());
  server_.serve("BG_HUGE", huge);
  auto cache = newCache();
  EXPECT_EQ(cache->ensureLazy("BG_NONE").message(), "cdn status 404");
  EXPECT_EQ(cache->ensureLazy("BG_500").message(), "cdn status 500");
  for (const char* id : {"BG_HTML", "BG_CUT", "BG_HUGE"}) {
    SCOPED_TRACE(id);
    EXPECT_THAT(std::string(cache->ensureLazy(id).message()), HasSubstr("png"));
  }
  EXPECT_FALSE(cache->ensureLazy("BG_DROP").ok());
  EXPECT_THAT(cacheFiles(), ::testing::IsEmpty());
}

TEST_F(ImageCacheTest, AtMostSixFetchesAtOnce) {
  for (int i = 0; i < 10; ++i) server_.serve("BG_" + std::to_string(i), artPNG(40, 40), 1);
  server_.hold();
  auto cache = newCache();
  std::vector<std::thread> callers;
  for (int i = 0; i < 10; ++i) {
    callers.emplace_back(
        [&, i] { EXPECT_TRUE(cache->ensureLazy("BG_" + std::to_string(i)).ok()); });
  }
  // Every slot busy at once, however late the callers start.
  EXPECT_TRUE(server_.waitForWaiting(kFetchSlots));
  server_.release();
  for (auto& t : callers) t.join();
  EXPECT_EQ(server_.totalRequests(), 10);
  EXPECT_EQ(server_.maxConcurrent(), kFetchSlots);
}

TEST_F(ImageCacheTest, StopWhileWaitingForASlotIsCancelled) {
  for (int i = 0; i < 6; ++i) server_.serve("BG_" + std::to_string(i), artPNG(40, 40), 1);
  server_.serve("BG_LATE", artPNG(40, 40));
  server_.hold();  // no slot frees up before the stop
  auto cache = newCache();
  std::vector<std::thread> callers;
  for (int i = 0; i < 6; ++i) {
    callers.emplace_back(
        [&, i] { EXPECT_TRUE(cache->ensureLazy("BG_" + std::to_string(i)).ok()); });
  }
  ASSERT_TRUE(server_.waitForWaiting(6));
  std::stop_source stop;
  absl::Status late;
  std::thread waiter([&] { late = cache->ensureCached(stop.get_token(), "BG_LATE"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stop.request_stop();
  waiter.join();
  EXPECT_TRUE(absl::IsCancelled(late)) << late;
  server_.release();
  for (auto& t : callers) t.join();
  EXPECT_EQ(server_.requests("BG_LATE"), 0);
  // Its in-flight place was given up: a later request fetches it.
  EXPECT_TRUE(cache->ensureLazy("BG_LATE").ok());
}

// Sparse files of `mib` MiB named art<i>.png, each stored one minute after the previous.
void fillCache(const fs::path& dir, int count, int64_t bytes, int firstIndex = 0) {
  // Starting a day back keeps even the highest index used here, 200 minutes later, older than any
  // art stored during the test.
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24);
  for (int i = 0; i < count; ++i) {
    const fs::path p = dir / ("art" + std::to_string(firstIndex + i) + ".png");
    { std::ofstream(p).put('x'); }
    // Extending the one-byte file sets its reported size without writing the data, so hundreds of
    // MiB are cheap to create.
    fs::resize_file(p, static_cast<uintmax_t>(bytes));
    // Set last, because writing and resizing both update the modification time that eviction sorts
    // by.
    fs::last_write_time(p, base + std::chrono::minutes(firstIndex + i));
  }
}

TEST_F(ImageCacheTest, EvictionTrimsOldestToTheLowMark) {
  auto cache = newCache();
  fillCache(cacheDir_, 210, kMiB);
  // Markers, dot files and subdirectories are neither counted nor deleted.
  ASSERT_TRUE(writeFileAtomic(cacheDir_ / ".trim-v3", "").ok());
  // At 50 MiB a counted marker would show: the scan would report more than the art alone, or
  // eviction would delete 50 more files to make room for it.
  fs::resize_file(cacheDir_ / ".trim-v3", 50 * kMiB);
  ASSERT_TRUE(writeFileAtomic(cacheDir_ / ".trim-v2", "").ok());
  fs::create_directories(cacheDir_ / "sub");
  cache->evictIfNeeded();
  ImageCache::CacheScan scan = cache->scanCache();
  // 210 MiB is above the 200 MiB mark, so the oldest files go until 150 MiB remain: 60 deletions,
  // art0 to art59.
  EXPECT_EQ(scan.bytes, 150 * kMiB);
  EXPECT_EQ(scan.names.size(), 150u);
  EXPECT_FALSE(scan.names.contains("art59.png"));  // the 60 oldest went
  EXPECT_TRUE(scan.names.contains("art60.png"));
  EXPECT_TRUE(fs::exists(cacheDir_ / ".trim-v3"));
  EXPECT_TRUE(fs::exists(cacheDir_ / ".trim-v2"));
  EXPECT_TRUE(fs::exists(cacheDir_ / "sub"));
}

TEST_F(ImageCacheTest, EvictionLeavesACacheAtTheHighMark) {
  auto cache = newCache();
  fillCache(cacheDir_, 200, kMiB);
  cache->evictIfNeeded();
  // Exactly 200 MiB does not start a pass; the total has to exceed the mark.
  EXPECT_EQ(cache->scanCache().bytes, 200 * kMiB);
  // Uneven sizes: deletes until at or below 150 MiB, never more.
  fillCache(cacheDir_, 1, 3 * kMiB, 200);
  cache->evictIfNeeded();
  EXPECT_LE(cache->scanCache().bytes, 150 * kMiB);
  EXPECT_GT(cache->scanCache().bytes, 149 * kMiB);
}

TEST_F(ImageCacheTest, StoringArtStartsAnEvictionPass) {
  server_.serve("BG_NEW", artPNG(200, 280));
  auto cache = newCache();
  fillCache(cacheDir_, 201, kMiB);
  ASSERT_TRUE(cache->ensureLazy("BG_NEW").ok());
  cache->waitForBackgroundEviction();
  ImageCache::CacheScan scan = cache->scanCache();
  EXPECT_LE(scan.bytes, 150 * kMiB);
  EXPECT_TRUE(scan.names.contains("BG_NEW.png"));  // the newest file stays
  EXPECT_FALSE(scan.names.contains("art0.png"));
}

// The one-time removal of art cached before margins were trimmed.
class MigrateTrimTest : public ImageCacheTest {
 protected:
  // The minion with an empty ID checks that a package entry without a usable ID does no harm and
  // is not counted. An ASSERT failing in this helper leaves only the helper, not the calling test.
  void writePackage() {
    ASSERT_TRUE(writePoolFile(root_ / "data", "zhCN",
                              {Minion{.ID = "BG_M1"}, Minion{.ID = "BG_M2"}, Minion{.ID = ""}})
                    .ok());
    ASSERT_TRUE(writeSpellsFile(root_ / "data", "zhCN", {Spell{.ID = "BG_S1"}}).ok());
    ASSERT_TRUE(writeHeroesFile(root_ / "data", "zhCN", {Hero{.ID = "BG_H1"}}).ok());
  }
  void cacheArt(std::initializer_list<const char*> ids) {
    // Art is placed before the first cache is constructed in some tests, so the directory may not
    // exist yet.
    fs::create_directories(cacheDir_);
    for (const char* id : ids) {
      ASSERT_TRUE(writeFileAtomic(cacheDir_ / (std::string(id) + ".png"), "old").ok());
    }
  }
  bool cached(const char* id) { return fs::exists(cacheDir_ / (std::string(id) + ".png")); }
};

TEST_F(MigrateTrimTest, WithoutAPackageNothingIsMarked) {
  cacheArt({"BG_M1"});
  newCache();
  // The package tells which files are minion or spell art. Marking the cache without one would
  // make later starts skip the removal for good.
  EXPECT_FALSE(fs::exists(cacheDir_ / ".trim-v3"));
  EXPECT_TRUE(cached("BG_M1"));
}

TEST_F(MigrateTrimTest, RemovesMinionAndSpellArtOnce) {
  writePackage();
  cacheArt({"BG_M1", "BG_M2", "BG_S1", "BG_H1", "BG_OTHER"});
  ::testing::internal::CaptureStderr();
  newCache();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("removed 3 old untrimmed card images"));
  EXPECT_TRUE(fs::exists(cacheDir_ / ".trim-v3"));
  EXPECT_FALSE(cached("BG_M1"));
  EXPECT_FALSE(cached("BG_M2"));
  EXPECT_FALSE(cached("BG_S1"));
  EXPECT_TRUE(cached("BG_H1"));  // hero art is never removed
  EXPECT_TRUE(cached("BG_OTHER"));

  // Marked: the next start leaves new art alone.
  cacheArt({"BG_M1"});
  newCache();
  EXPECT_TRUE(cached("BG_M1"));
}

// An art write cut short leaves "<id>.png.tmp": removed at the next start, never counted.
TEST_F(MigrateTrimTest, TemporaryArtFilesAreRemovedAtStart) {
  cacheArt({"BG_M1"});
  // With the marker present the art removal is skipped, which shows that leftover temporary files
  // are cleared regardless of it.
  ASSERT_TRUE(writeFileAtomic(cacheDir_ / ".trim-v3", "").ok());
  { std::ofstream(cacheDir_ / "BG_M2.png.tmp") << "partial"; }
  newCache();
  EXPECT_FALSE(fs::exists(cacheDir_ / "BG_M2.png.tmp"));
  EXPECT_TRUE(cached("BG_M1"));
}

// A cache that starts empty only ever holds trimmed art: a package in another language that
// arrives later must not make a restart delete it.
TEST_F(MigrateTrimTest, ACacheStartedEmptyIsMarkedAtOnce) {
  newCache();
  EXPECT_TRUE(fs::exists(cacheDir_ / ".trim-v3"));
  // Art and package arrive only after the first start has marked the empty directory. Without that
  // marker the second start would find both cards in the package and delete them.
  cacheArt({"BG_M1", "BG_S1"});
  writePackage();
  newCache();
  EXPECT_TRUE(cached("BG_M1"));
  EXPECT_TRUE(cached("BG_S1"));
}

TEST_F(MigrateTrimTest, AnEarlierMarkerKeepsSpellArt) {
  writePackage();
  cacheArt({"BG_M1", "BG_S1"});
  // With only this older marker the pass still runs, but it removes minion art alone and then
  // writes .trim-v3.
  ASSERT_TRUE(writeFileAtomic(cacheDir_ / ".trim-v2", "").ok());
  newCache();
  EXPECT_FALSE(cached("BG_M1"));
  EXPECT_TRUE(cached("BG_S1"));
  EXPECT_TRUE(fs::exists(cacheDir_ / ".trim-v3"));
}

}  // namespace
}  // namespace mirkle

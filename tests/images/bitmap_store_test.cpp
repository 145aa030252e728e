#include "images/bitmap_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "images/test_art.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;
using testing::artPNG;
using ::testing::HasSubstr;

// The UI thread of the tests: posted functions queue up until the test drains them.
class FakeUi {
 public:
  UiUpdate update() {
    return [this](std::function<void()> fn) {
      std::lock_guard lock(mu_);
      posted_.push_back(std::move(fn));
    };
  }
  int drain() {
    std::vector<std::function<void()>> fns;
    {
      std::lock_guard lock(mu_);
      fns.swap(posted_);
    }
    for (auto& fn : fns) fn();
    return static_cast<int>(fns.size());
  }

 private:
  std::mutex mu_;
  std::vector<std::function<void()>> posted_;
};

// Hands out texture names and remembers what it was given.
struct FakeUploader {
  std::vector<std::pair<int, int>> uploads;
  bool fail = false;
  TextureUpload fn() {
    return [this](const RgbaImage& img) -> absl::StatusOr<Bitmap> {
      if (fail) return absl::InternalError("no texture");
      EXPECT_EQ(img.pixels.size(), static_cast<size_t>(img.width) * img.height * 4);
      uploads.emplace_back(img.width, img.height);
      return Bitmap{uploads.size(), img.width, img.height};
    };
  }
};

class BitmapStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::path(::testing::TempDir()) /
        ("bitmaps_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    cache_ = std::make_unique<ImageCache>(root_ / "img", root_ / "data", http_, server_.endpoint());
    store_ = std::make_unique<BitmapStore>(*cache_, uploader_.fn());
  }
  void TearDown() override {
    store_.reset();
    cache_.reset();
    fs::remove_all(root_);
  }

  // Lets every started load finish and runs what it posted.
  int settle() {
    store_->waitForLoaders();
    return ui_.drain();
  }

  fs::path root_;
  CurlHttpClient http_{kUserAgent};
  testing::ArtServer server_;
  FakeUi ui_;
  FakeUploader uploader_;
  std::unique_ptr<ImageCache> cache_;
  std::unique_ptr<BitmapStore> store_;
};

TEST_F(BitmapStoreTest, LoadsInTheBackgroundAndUploadsOnTheUiThread) {
  server_.serve("BG_A", artPNG(512, 700));
  store_->setUpdate(ui_.update());
  EXPECT_EQ(store_->get("BG_A"), std::nullopt);
  EXPECT_EQ(store_->get("BG_A"), std::nullopt);  // pending: no second loader
  store_->waitForLoaders();
  EXPECT_TRUE(uploader_.uploads.empty());  // nothing uploads off the UI thread
  EXPECT_EQ(store_->get("BG_A"), std::nullopt);
  EXPECT_EQ(ui_.drain(), 1);
  EXPECT_EQ(store_->get("BG_A"), (Bitmap{1, 234, 320}));
  EXPECT_EQ(server_.requests("BG_A"), 1);
  EXPECT_EQ(uploader_.uploads.size(), 1u);
}

TEST_F(BitmapStoreTest, NothingStartsBeforeTheWindowExists) {
  server_.serve("BG_A", artPNG(30, 40));
  EXPECT_EQ(store_->get("BG_A"), std::nullopt);
  EXPECT_EQ(store_->activeLoaders(), 0);
  EXPECT_EQ(server_.totalRequests(), 0);
  store_->setUpdate(ui_.update());
  store_->get("BG_A");
  EXPECT_EQ(settle(), 1);
  EXPECT_EQ(store_->get("BG_A"), (Bitmap{1, 30, 40}));
}

TEST_F(BitmapStoreTest, InvalidIDsStartNothing) {
  store_->setUpdate(ui_.update());
  for (const char* id : {"BG.png", "a/b", ""}) EXPECT_EQ(store_->get(id), std::nullopt);
  EXPECT_EQ(store_->activeLoaders(), 0);
  EXPECT_EQ(settle(), 0);
  EXPECT_EQ(server_.totalRequests(), 0);
}

// A failed card waits out its back-off (a frame is asked for when it is due, so an idle
// window retries it too), and is loaded at once when its file reaches the cache another way.
TEST_F(BitmapStoreTest, AFailedLoadWaitsItsBackOffOrItsFile) {
  server_.serve("BG_OK", artPNG(30, 40));
  server_.serve("BG_500", testing::ServedArt{.body = "", .status = 500});
  std::vector<absl::Duration> redraws;
  store_->setUpdate(ui_.update(), [&](absl::Duration d) { redraws.push_back(d); });
  ::testing::internal::CaptureStderr();
  store_->warm({"BG_500", "BG_OK"});
  EXPECT_EQ(settle(), 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(store_->get("BG_500"), std::nullopt);
  EXPECT_EQ(settle(), 0);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("loading card art BG_500: cdn status 500"));
  EXPECT_EQ(log.find("BG_500", log.find("BG_500") + 6), std::string::npos);
  EXPECT_EQ(server_.requests("BG_500"), 1);
  EXPECT_EQ(redraws, std::vector<absl::Duration>{kArtRetryFirst});
  EXPECT_TRUE(store_->get("BG_OK").has_value());

  // The server has it now, and a prefetch stores it: the card is due at once.
  server_.serve("BG_500", artPNG(30, 40));
  ASSERT_TRUE(cache_->ensureLazy("BG_500").ok());
  EXPECT_EQ(ui_.drain(), 1);  // the redraw that lets the view ask again
  EXPECT_EQ(store_->get("BG_500"), std::nullopt);
  EXPECT_EQ(settle(), 1);
  EXPECT_TRUE(store_->get("BG_500").has_value());
  EXPECT_EQ(server_.requests("BG_500"), 2);
}

TEST_F(BitmapStoreTest, EachFailureDoublesTheBackOff) {
  absl::Time now = absl::UnixEpoch();
  store_ = std::make_unique<BitmapStore>(*cache_, uploader_.fn(), [&now] { return now; });
  std::vector<absl::Duration> redraws;
  store_->setUpdate(ui_.update(), [&](absl::Duration d) { redraws.push_back(d); });
  server_.serve("BG_500", testing::ServedArt{.body = "", .status = 500});
  for (int i = 0; i < 7; ++i) {
    store_->get("BG_500");
    settle();
    now += absl::Seconds(1);
    store_->get("BG_500");  // not due yet
    settle();
    now += redraws.back();
  }
  EXPECT_EQ(server_.requests("BG_500"), 7);
  EXPECT_EQ(redraws.front(), kArtRetryFirst);
  EXPECT_EQ(redraws[1], kArtRetryFirst * 2);
  EXPECT_EQ(redraws.back(), kArtRetryMax);
}

// Art the host does not have is asked for once, whatever the clock says and however often a
// view asks, and logged once; a new package brings it back, as does its file reaching the
// cache. A card waiting behind another request for it learns the same.
TEST_F(BitmapStoreTest, ArtTheHostLacksIsNotAskedForAgainUntilANewPackage) {
  absl::Time now = absl::UnixEpoch();
  store_.reset();  // its hook on the cache goes before the new store sets its own
  store_ = std::make_unique<BitmapStore>(*cache_, uploader_.fn(), [&now] { return now; });
  std::vector<absl::Duration> redraws;
  store_->setUpdate(ui_.update(), [&](absl::Duration d) { redraws.push_back(d); });
  ::testing::internal::CaptureStderr();
  for (int frame = 0; frame < 50; ++frame) {
    store_->get("BG_404");
    settle();
    now += absl::Minutes(5);
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(server_.requests("BG_404"), 1);
  EXPECT_TRUE(redraws.empty());  // nothing is due, so no frame is asked for
  EXPECT_THAT(log, HasSubstr("loading card art BG_404: cdn status 404"));
  EXPECT_EQ(log.find("BG_404", log.find("BG_404") + 6), std::string::npos) << log;

  store_->forgetMissing();
  store_->get("BG_404");
  settle();
  store_->get("BG_404");
  settle();
  EXPECT_EQ(server_.requests("BG_404"), 2);

  // Behind a slow request of its own art (a prefetch's), the load learns it is missing too.
  server_.serve("BG_SLOW", testing::ServedArt{.body = "", .status = 404, .delayMs = 300});
  std::thread prefetch([&] { EXPECT_TRUE(absl::IsNotFound(cache_->ensureLazy("BG_SLOW"))); });
  ASSERT_TRUE(server_.waitForWaiting(1));
  store_->get("BG_SLOW");
  prefetch.join();
  settle();
  now += absl::Hours(1);
  store_->get("BG_SLOW");
  settle();
  EXPECT_EQ(server_.requests("BG_SLOW"), 1);

  // Its file stored another way: shown.
  server_.serve("BG_404", artPNG(30, 40));
  ASSERT_TRUE(cache_->ensureLazy("BG_404").ok());
  ui_.drain();
  store_->get("BG_404");
  EXPECT_EQ(settle(), 1);
  EXPECT_TRUE(store_->get("BG_404").has_value());
}

// A damaged cache file is removed and the art fetched once more: shown when the server has
// it, gone (not counted as cached) when it does not.
TEST_F(BitmapStoreTest, DamagedCacheFileIsFetchedAgainOnce) {
  fs::create_directories(root_ / "img");
  { std::ofstream(root_ / "img" / "BG_BAD.png") << "not a png"; }
  { std::ofstream(root_ / "img" / "BG_GONE.png") << "not a png"; }
  server_.serve("BG_BAD", artPNG(30, 40));
  store_->setUpdate(ui_.update());
  store_->warm({"BG_BAD", "BG_GONE"});
  EXPECT_EQ(settle(), 1);  // the art; the host has none of the other, so nothing is due
  EXPECT_NE(store_->get("BG_BAD"), std::nullopt);
  EXPECT_EQ(server_.requests("BG_BAD"), 1);
  EXPECT_EQ(store_->get("BG_GONE"), std::nullopt);
  EXPECT_FALSE(fs::exists(root_ / "img" / "BG_GONE.png"));
}

TEST_F(BitmapStoreTest, FailedUploadLeavesThePlaceholder) {
  server_.serve("BG_A", artPNG(30, 40));
  uploader_.fail = true;
  store_->setUpdate(ui_.update());
  store_->warm({"BG_A"});
  EXPECT_EQ(settle(), 1);  // the decoded art reaches the UI thread, whose upload fails
  EXPECT_EQ(store_->get("BG_A"), std::nullopt);
}

TEST_F(BitmapStoreTest, UpdatesPostedBeforeTheStoreWentAwayStaySafe) {
  server_.serve("BG_A", artPNG(30, 40));
  store_->setUpdate(ui_.update());
  store_->get("BG_A");
  store_->waitForLoaders();
  store_.reset();
  EXPECT_EQ(ui_.drain(), 1);
  EXPECT_EQ(uploader_.uploads.size(), 1u);
}

TEST_F(BitmapStoreTest, DestroyingTheStoreStopsWaitingLoaders) {
  // Six slow fetches hold every slot; the seventh load waits for one and is stopped.
  // Long enough that no slot frees up on a busy machine; the stop does not wait for them.
  for (int i = 0; i < 7; ++i) server_.serve("BG_" + std::to_string(i), artPNG(8, 8), 10'000);
  store_->setUpdate(ui_.update());
  for (int i = 0; i < 6; ++i) store_->get("BG_" + std::to_string(i));
  ASSERT_TRUE(server_.waitForWaiting(6));
  store_->get("BG_6");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  store_.reset();
  EXPECT_EQ(server_.requests("BG_6"), 0);
  EXPECT_EQ(ui_.drain(), 0);
}

}  // namespace
}  // namespace mirkle

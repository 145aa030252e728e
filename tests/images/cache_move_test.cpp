#include "images/cache_move.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace mirkle {
namespace {

namespace fs = std::filesystem;

class CacheMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs that share a temp directory out of each other's
    // files.
    root_ = fs::path(::testing::TempDir()) /
            ("cache_move_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    old_ = root_ / "config/mirkle/cache/img";
    new_ = root_ / "cache/mirkle/img";
    fs::create_directories(old_);
    for (int i = 0; i < 5; ++i) write(old_ / ("BG_" + std::to_string(i) + ".png"), "art");
  }
  void TearDown() override { fs::remove_all(root_); }

  static void write(const fs::path& p, const std::string& body) { std::ofstream(p) << body; }
  static int files(const fs::path& dir) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }

  fs::path root_, old_, new_;
};

TEST_F(CacheMoveTest, MovesOnceThenFindsNothingToMove) {
  EXPECT_EQ(moveArtCache(old_, new_), new_);
  EXPECT_FALSE(fs::exists(old_));
  EXPECT_EQ(files(new_), 5);
  // The next start: nothing left to move, the cache is where it belongs.
  EXPECT_EQ(moveArtCache(old_, new_), new_);
  EXPECT_EQ(files(new_), 5);
}

TEST_F(CacheMoveTest, AcrossFileSystemsTheFilesAreCopied) {
  CacheMoveOps ops;
  int renames = 0;
  ops.rename = [&](const fs::path& from, const fs::path& to, std::error_code& ec) {
    // The old folder cannot be renamed across; the staging folder next to the target can.
    if (renames++ == 0) {
      ec = std::make_error_code(std::errc::cross_device_link);
      return;
    }
    fs::rename(from, to, ec);
  };
  EXPECT_EQ(moveArtCache(old_, new_, ops), new_);
  EXPECT_EQ(files(new_), 5);
  EXPECT_FALSE(fs::exists(old_));
  EXPECT_FALSE(fs::exists(fs::path(new_).concat(".moving")));
}

TEST_F(CacheMoveTest, AFailureHalfwayKeepsTheOldCacheInUse) {
  CacheMoveOps ops;
  ops.rename = [](const fs::path&, const fs::path&, std::error_code& ec) {
    ec = std::make_error_code(std::errc::cross_device_link);
  };
  int copies = 0;
  ops.copyFile = [&](const fs::path& from, const fs::path& to, std::error_code& ec) {
    if (++copies == 3) {
      ec = std::make_error_code(std::errc::no_space_on_device);
      return;
    }
    fs::copy_file(from, to, ec);
  };
  EXPECT_EQ(moveArtCache(old_, new_, ops), old_);
  EXPECT_EQ(files(old_), 5);
  EXPECT_FALSE(fs::exists(new_));
  EXPECT_FALSE(fs::exists(fs::path(new_).concat(".moving")));
}

TEST_F(CacheMoveTest, AnEarlierStartsFilesAreKeptAndJoined) {
  fs::create_directories(new_);
  write(new_ / "NEW_1.png", "art");
  write(new_ / "BG_0.png", "newer");
  EXPECT_EQ(moveArtCache(old_, new_), new_);
  // Five old files and two new ones share the name BG_0.png, so 5 + 2 - 1 = 6 remain.
  EXPECT_EQ(files(new_), 6);
  EXPECT_FALSE(fs::exists(old_));
}

}  // namespace
}  // namespace mirkle

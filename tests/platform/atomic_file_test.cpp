#include "platform/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace mirkle {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("atomic_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(AtomicFileTest, ReplacesContentAndLeavesNoTemporary) {
  fs::path p = dir_ / "a.json";
  ASSERT_TRUE(writeFileAtomic(p, "old").ok());
  ASSERT_TRUE(writeFileAtomic(p, "new content").ok());
  EXPECT_EQ(*readFile(p), "new content");
  EXPECT_FALSE(fs::exists(dir_ / "a.json.tmp"));
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(AtomicFileTest, FailureKeepsOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
  fs::path p = dir_ / "a.json";
  ASSERT_TRUE(writeFileAtomic(p, "old").ok());
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(writeFileAtomic(p, "new").ok());
  EXPECT_EQ(*readFile(p), "old");
}

TEST_F(AtomicFileTest, ReadRefusesFilesOverTheLimitAndMissingFiles) {
  fs::path p = dir_ / "big";
  ASSERT_TRUE(writeFileAtomic(p, std::string(100, 'x')).ok());
  EXPECT_EQ(readFile(p, 99).status().code(), absl::StatusCode::kOutOfRange);
  EXPECT_EQ(readFile(p, 100)->size(), 100u);
  EXPECT_EQ(readFile(dir_ / "missing").status().code(), absl::StatusCode::kNotFound);
}

}  // namespace
}  // namespace mirkle

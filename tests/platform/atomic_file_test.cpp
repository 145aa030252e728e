#include "platform/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "absl/time/civil_time.h"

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
  void TearDown() override { fs::remove_all(dir_); }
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
  fs::path p = dir_ / "a.json";
  ASSERT_TRUE(writeFileAtomic(p, "old").ok());
  // A directory where the temporary file goes makes the write fail, even for root.
  fs::create_directory(dir_ / "a.json.tmp");
  EXPECT_FALSE(writeFileAtomic(p, "new").ok());
  EXPECT_EQ(*readFile(p), "old");
  // Renaming onto a directory fails too; the directory stays.
  fs::remove(dir_ / "a.json.tmp");
  fs::create_directory(dir_ / "b.json");
  EXPECT_FALSE(writeFileAtomic(dir_ / "b.json", "new").ok());
  EXPECT_TRUE(fs::is_directory(dir_ / "b.json"));
  EXPECT_FALSE(fs::exists(dir_ / "b.json.tmp")) << "a failed write leaves no temporary file";
}

TEST_F(AtomicFileTest, ReadRefusesFilesOverTheLimitAndMissingFiles) {
  fs::path p = dir_ / "big";
  ASSERT_TRUE(writeFileAtomic(p, std::string(100, 'x')).ok());
  EXPECT_EQ(readFile(p, 99).status().code(), absl::StatusCode::kOutOfRange);
  EXPECT_EQ(readFile(p, 100)->size(), 100u);
  EXPECT_EQ(readFile(dir_ / "missing").status().code(), absl::StatusCode::kNotFound);
}

// A file kept aside gets a dated name beside it, byte for byte, and never takes another's name.
TEST_F(AtomicFileTest, KeepAsideRenamesWithoutReplacing) {
  const fs::path p = dir_ / "importedMatches.json";
  const absl::Time now =
      absl::FromCivil(absl::CivilSecond(2026, 12, 15, 14, 30, 0), absl::UTCTimeZone());
  ASSERT_TRUE(writeFileAtomic(p, "first").ok());
  absl::StatusOr<fs::path> aside = keepAside(p, now, absl::UTCTimeZone());
  ASSERT_TRUE(aside.ok()) << aside.status();
  EXPECT_EQ(aside->filename(), "importedMatches.unreadable-20261215-143000.json");
  EXPECT_FALSE(fs::exists(p));
  EXPECT_EQ(*readFile(*aside), "first");

  ASSERT_TRUE(writeFileAtomic(p, "second").ok());
  aside = keepAside(p, now, absl::UTCTimeZone());
  ASSERT_TRUE(aside.ok()) << aside.status();
  EXPECT_EQ(aside->filename(), "importedMatches.unreadable-20261215-143000-2.json");
  EXPECT_EQ(*readFile(*aside), "second");
  EXPECT_EQ(*readFile(dir_ / "importedMatches.unreadable-20261215-143000.json"), "first");

  EXPECT_FALSE(keepAside(dir_ / "missing.json", now, absl::UTCTimeZone()).ok());
}

}  // namespace
}  // namespace mirkle

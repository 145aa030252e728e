/*
 * Exercises whole-file writes, size-limited reads, the sweep of leftover temporaries and the
 * renaming of a file to a dated name, all on a real directory. The fixture gives each test an
 * empty directory, which the test fills mostly through writeFileAtomic itself and then reads back
 * with readFile. namesIn lists that directory sorted, so comparing it with an exact list catches a
 * lost file as well as a stray temporary.
 */
#include "platform/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "absl/time/civil_time.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  // The process id keeps test processes running at the same time out of each other's directory.
  // Removing before creating clears what an earlier process with the same id may have left.
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("atomic_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Permission bits including setuid, setgid and sticky, without the file type. A failed stat gives
// 0, which matches none of the modes expected here.
mode_t modeOf(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Private by default whatever the umask; a mode asked for is set exactly.
TEST_F(AtomicFileTest, ReplacesContentWithTheModeAndLeavesNoTemporary) {
  fs::path p = dir_ / "a.json";
  // With the umask at 0 the system masks nothing, so the 0600 seen below has to come from the
  // writer itself.
  const mode_t umaskBefore = ::umask(0);
  ASSERT_TRUE(writeFileAtomic(p, "old").ok());
  ASSERT_TRUE(writeFileAtomic(p, "new content").ok());
  EXPECT_EQ(*readFile(p), "new content");
  EXPECT_EQ(modeOf(p), 0600u);
  ASSERT_TRUE(writeFileAtomic(dir_ / "log.config", "[Log]", 0664).ok());
  ::umask(umaskBefore);
  EXPECT_EQ(modeOf(dir_ / "log.config"), 0664u);
  EXPECT_EQ(namesIn(dir_), (std::vector<std::string>{"a.json", "log.config"}));
}

TEST_F(AtomicFileTest, FailureKeepsOldFile) {
  // The parent directory is not created on demand: a write into a missing one fails.
  EXPECT_FALSE(writeFileAtomic(dir_ / "missing" / "a.json", "new").ok());
  // Renaming onto a directory fails; the directory stays and no temporary is left.
  fs::create_directory(dir_ / "b.json");
  EXPECT_FALSE(writeFileAtomic(dir_ / "b.json", "new").ok());
  EXPECT_TRUE(fs::is_directory(dir_ / "b.json"));
  EXPECT_EQ(namesIn(dir_), std::vector<std::string>{"b.json"});
}

// Two writers of one file at once: every write lands whole, none fails on the other's
// temporary, and nothing is left beside the file.
TEST_F(AtomicFileTest, ConcurrentWritersNeverShareATemporary) {
  const fs::path p = dir_ / "settings.json";
  std::atomic<int> failures = 0;
  auto writer = [&](char c) {
    for (int i = 0; i < 200; ++i) {
      // Each writer repeats its own letter and each round is one byte longer, so a mixed or cut
      // file cannot pass for a whole one.
      if (!writeFileAtomic(p, std::string(4096 + i, c)).ok()) ++failures;
    }
  };
  std::thread a(writer, 'a'), b(writer, 'b');
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  const std::string last = *readFile(p);
  // Whichever writer renamed last, it was in its round 199, so the file holds 4295 bytes of the
  // letter found at its start.
  EXPECT_EQ(last, std::string(4096 + 199, last[0]));
  EXPECT_EQ(namesIn(dir_), std::vector<std::string>{"settings.json"});
}

// What a run cut short leaves is swept; the user's files, even alike in name, are not.
TEST_F(AtomicFileTest, SweepRemovesOnlyTheTemporariesOfWrites) {
  // Only the first two fit the pattern. Of the others, "a.tmp-toolong" has seven characters after
  // the dash instead of six, and ".tmp-abcdef" has no file name in front.
  for (const char* name : {"settings.json.tmp-Ab3xYz", "importedMatches.json.tmp-000000",
                           "settings.json", "notes.tmp", "a.tmp-toolong", ".tmp-abcdef"}) {
    ASSERT_TRUE(writeFileAtomic(dir_ / name, "x").ok());
  }
  // The name fits the pattern, but a directory must survive the sweep.
  fs::create_directory(dir_ / "kept.tmp-abcdef");
  EXPECT_TRUE(isWriteTemporary("settings.json.tmp-Ab3xYz"));
  EXPECT_FALSE(isWriteTemporary("notes.tmp"));
  removeWriteTemporaries(dir_);
  EXPECT_EQ(namesIn(dir_),
            (std::vector<std::string>{".tmp-abcdef", "a.tmp-toolong", "kept.tmp-abcdef",
                                      "notes.tmp", "settings.json"}));
}

TEST_F(AtomicFileTest, ReadRefusesFilesOverTheLimitAndMissingFiles) {
  fs::path p = dir_ / "big";
  ASSERT_TRUE(writeFileAtomic(p, std::string(100, 'x')).ok());
  // The limit is inclusive: 100 bytes fail at 99 and pass at 100.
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
  // The same instant yields the same dated name, which is taken by now, so the second file gets
  // "-2".
  aside = keepAside(p, now, absl::UTCTimeZone());
  ASSERT_TRUE(aside.ok()) << aside.status();
  EXPECT_EQ(aside->filename(), "importedMatches.unreadable-20261215-143000-2.json");
  EXPECT_EQ(*readFile(*aside), "second");
  EXPECT_EQ(*readFile(dir_ / "importedMatches.unreadable-20261215-143000.json"), "first");

  EXPECT_FALSE(keepAside(dir_ / "missing.json", now, absl::UTCTimeZone()).ok());
}

}  // namespace
}  // namespace mirkle

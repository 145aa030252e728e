#include "matches/archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "matches/records.h"
#include "platform/atomic_file.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("mirkle_archive_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = dir_ / "importedMatches.json";
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  fs::path path_;
};

std::vector<Match> someMatches(int n) {
  std::vector<Match> out;
  for (int i = 0; i < n; ++i) {
    Match m;
    m.start = absl::FromUnixSeconds(1'800'000'000 + int64_t{i} * 1500) + absl::Milliseconds(i);
    m.startOffset = 8 * 3600;  // as read back from a file, whatever the local zone
    m.heroID = "TB_BaconShop_HERO_" + std::to_string(i % 40);
    m.place = 1 + i % 8;
    m.boardIDs = {"BGS_032", "GVG_100"};
    m.playerName = m.account = "Me#1234";
    out.push_back(std::move(m));
  }
  return out;
}

TEST_F(ArchiveTest, SaveThenLoadGivesTheListBackInStoredOrder) {
  // Stored order is kept at load, even when it is not sorted.
  std::vector<Match> matches = someMatches(5);
  std::swap(matches[0], matches[4]);
  ASSERT_TRUE(saveImportedMatches(path_, matches).ok());
  EXPECT_EQ(loadImportedMatches(path_).matches, matches);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1);
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // A save replaces the whole file.
  ASSERT_TRUE(saveImportedMatches(path_, someMatches(2)).ok());
  EXPECT_EQ(loadImportedMatches(path_).matches, someMatches(2));
}

TEST_F(ArchiveTest, EmptyPathAndMissingDirectoryFailToSave) {
  absl::Status st = saveImportedMatches("", someMatches(1));
  EXPECT_EQ(st.message(), "imported matches path is empty");
  EXPECT_FALSE(saveImportedMatches(dir_ / "missing" / "importedMatches.json", someMatches(1)).ok());
}

TEST_F(ArchiveTest, MissingArchiveIsSilentlyEmpty) {
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(loadImportedMatches(path_).matches.empty());
  EXPECT_TRUE(loadImportedMatches("").matches.empty());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(ArchiveTest, BrokenArchiveIsLoggedAndLeftOnDisk) {
  struct Case {
    const char* name;
    std::string bytes;
    bool unparsable;
  };
  const Case cases[] = {
      {"cut short", R"({"app":"mirkle","type":"bgMatches","version":1,"matches":[{"sta)", true},
      {"another program's", R"({"app":"other","type":"bgMatches","version":1})", true},
      {"newer version", R"({"app":"mirkle","type":"bgMatches","version":2,"matches":[]})", true},
      {"not JSON", "matches: none", true},
      {"NUL bytes", std::string(4096, '\0'), true},
      {"no matches", R"({"app":"mirkle","type":"bgMatches","version":1,"matches":[]})", false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(writeFileAtomic(path_, c.bytes).ok());
    ::testing::internal::CaptureStderr();
    const ArchiveLoad loaded = loadImportedMatches(path_);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loaded.matches.empty()) << c.name;
    EXPECT_EQ(loaded.unparsable, c.unparsable) << c.name;
    EXPECT_TRUE(loaded.unreadable.ok()) << c.name;
    EXPECT_EQ(log.find("the match archive cannot be parsed (ignored): ") != std::string::npos,
              c.unparsable)
        << c.name;
    absl::StatusOr<std::string> still = readFile(path_);
    ASSERT_TRUE(still.ok());
    EXPECT_EQ(*still, c.bytes) << c.name;
  }
}

TEST_F(ArchiveTest, UnreadableArchiveIsLogged) {
  fs::create_directories(path_);  // a directory where the file should be
  ::testing::internal::CaptureStderr();
  const ArchiveLoad loaded = loadImportedMatches(path_);
  EXPECT_TRUE(loaded.matches.empty());
  EXPECT_FALSE(loaded.unreadable.ok());
  EXPECT_FALSE(loaded.unparsable);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("reading the match archive failed: "));
}

// A child saves a growing list over and over and reports each completed save through a pipe;
// it is killed at a random moment. Whatever the moment, the archive must parse and hold every
// match of the last save the child completed.
TEST_F(ArchiveTest, KillingASaveNeverLosesTheLastCompletedOne) {
  std::mt19937 rng(20261215);
  std::uniform_int_distribution<int> delayUs(0, 15'000);
  const std::vector<Match> all = someMatches(400);
  size_t completedBefore = 0;

  for (int round = 0; round < 100; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      // Each round starts where the last completed save of the previous round left off.
      for (size_t n = completedBefore % all.size() + 1;; n = n % all.size() + 1) {
        const std::vector<Match> list(all.begin(), all.begin() + static_cast<ptrdiff_t>(n));
        if (!saveImportedMatches(path_, list).ok()) ::_exit(3);
        const uint32_t done = static_cast<uint32_t>(n);
        if (::write(fds[1], &done, sizeof done) != sizeof done) ::_exit(4);
      }
    }
    ::close(fds[1]);
    // The kill lands after at least one save of this round has completed, however slow the
    // machine: the first report is awaited, then a random further moment.
    uint32_t last = 0;
    const bool reported = ::read(fds[0], &last, sizeof last) == sizeof last;
    if (reported) std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(reported) << "round " << round << ": the child ended before completing a save";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;

    // The last whole report is the last save that returned.
    uint32_t value = 0;
    while (::read(fds[0], &value, sizeof value) == sizeof value) last = value;
    ::close(fds[0]);

    const std::vector<Match> loaded = loadImportedMatches(path_).matches;
    // The save that was cut may have completed its rename before the report was written.
    ASSERT_TRUE(loaded.size() == last || loaded.size() == last % all.size() + 1)
        << "round " << round << ": " << loaded.size() << " matches, last completed save " << last;
    for (size_t i = 0; i < loaded.size(); ++i) ASSERT_EQ(loaded[i], all[i]) << i;
    completedBefore = loaded.size();
  }
  EXPECT_GT(completedBefore, 0u);
}

}  // namespace
}  // namespace mirkle

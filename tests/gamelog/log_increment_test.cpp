#include "gamelog/log_increment.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace mirkle::gamelog {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LogIncrement : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("increment-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = dir_ / "Power.log";
  }
  void TearDown() override { fs::remove_all(dir_); }

  void append(std::string_view bytes) {
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  void rewrite(std::string_view bytes) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  std::vector<std::string> read(LogReadOptions options = {}) {
    std::vector<std::string> lines;
    status_ = readLogIncrement(
        path_, at_, [&](std::string_view l) { lines.emplace_back(l); }, nullptr, options);
    return lines;
  }

  fs::path dir_, path_;
  LogPosition at_;
  absl::Status status_;
};

// The reference: the whole file split at "\n", one "\r" dropped, empty lines left out.
std::vector<std::string> wholeFileLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (in.eof()) break;  // no "\n" after it: not complete
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

TEST_F(LogIncrement, RandomAppendsAndReadChunksGiveTheLinesOfTheWholeFile) {
  // A real CRLF log as the Windows client writes it, and the same with LF line ends.
  const std::string crlf = test_support::readFixture(
      "logs/bg-converted/battlegrounds_no_opponent_is_KelThuzad/Power.log");
  ASSERT_FALSE(crlf.empty());
  const std::string lf = [&] {
    std::string text = crlf;
    std::erase(text, '\r');
    return text;
  }();
  for (const std::string* file : {&crlf, &lf}) {
    SCOPED_TRACE(file == &crlf ? "CRLF" : "LF");
    const std::string& full = *file;
    for (size_t readChunk : {size_t{7}, size_t{4096}, kLogReadChunk}) {
      SCOPED_TRACE(readChunk);
      // Tiny reads cost a system call per few bytes: a prefix of the file is enough for them.
      const std::string text = readChunk < 64 ? full.substr(0, 65536) : full;
      rewrite("");
      at_.offset = 0;
      std::mt19937 rng{static_cast<unsigned>(readChunk)};
      std::vector<std::string> got;
      for (size_t pos = 0; pos < text.size();) {
        size_t n = std::uniform_int_distribution<size_t>(1, 3000)(rng);
        n = std::min(n, text.size() - pos);
        append(std::string_view(text).substr(pos, n));
        pos += n;
        for (auto& l : read({.chunk = readChunk})) got.push_back(std::move(l));
      }
      EXPECT_EQ(got, wholeFileLines(text));
      EXPECT_EQ(at_.offset, int64_t(text.rfind('\n') + 1));
    }
  }
}

TEST_F(LogIncrement, PartialLastLineWaitsForItsLineBreak) {
  append("D 10:00:00.0000000 a\r\nD 10:00:01.0000000 b");
  EXPECT_THAT(read(), ElementsAre("D 10:00:00.0000000 a"));
  EXPECT_EQ(at_.offset, 22);
  EXPECT_THAT(read(), IsEmpty());
  append("c\r\n\r\n\n");
  EXPECT_THAT(read(), ElementsAre("D 10:00:01.0000000 bc"));
  EXPECT_EQ(at_.offset, int64_t(fs::file_size(path_)));
}

TEST_F(LogIncrement, FinishedFileCountsItsUnterminatedLastLine) {
  append("a\r\nlast without newline\r");
  EXPECT_THAT(read({.chunk = 3, .finished = true}), ElementsAre("a", "last without newline"));
  EXPECT_EQ(at_.offset, int64_t(fs::file_size(path_)));
  EXPECT_THAT(read({.finished = true}), IsEmpty());
}

TEST_F(LogIncrement, TruncatedFileIsReadAgainFromItsStart) {
  append("one\ntwo\nthree\n");
  EXPECT_THAT(read(), ElementsAre("one", "two", "three"));
  // Rewritten with other first bytes: a new log in the old file.
  rewrite("new\n");
  EXPECT_THAT(read(), ElementsAre("new"));
  // Cut back into its first line: read again from the start, where a partial line waits.
  rewrite("ne");
  EXPECT_THAT(read(), IsEmpty());
  EXPECT_EQ(at_.offset, 0);
}

// The game starts a new Power.log under the old name; it may already be longer than the old
// one was: it is read from its start, not from the old offset.
TEST_F(LogIncrement, ReplacedFileIsReadFromItsStartWhateverItsSize) {
  append("one\ntwo\n");
  EXPECT_THAT(read(), ElementsAre("one", "two"));
  const fs::path fresh = dir_ / "fresh.log";
  {
    std::ofstream out(fresh, std::ios::binary);
    out << "first of the new file\nsecond\nthird\n";
  }
  fs::rename(fresh, path_);
  EXPECT_THAT(read(), ElementsAre("first of the new file", "second", "third"));
  append("fourth\n");
  EXPECT_THAT(read(), ElementsAre("fourth"));
}

TEST_F(LogIncrement, MissingFileAndDirectoryLeaveTheOffsetAndSaySo) {
  at_.offset = 5;
  EXPECT_THAT(read(), IsEmpty());
  EXPECT_EQ(at_.offset, 5);
  EXPECT_TRUE(absl::IsNotFound(status_)) << status_;
  fs::create_directories(path_);
  EXPECT_THAT(read(), IsEmpty());
  EXPECT_EQ(at_.offset, 5);
  EXPECT_FALSE(status_.ok());
}

TEST_F(LogIncrement, OverlongLinesAreSkippedWithoutLosingTheirNeighbours) {
  const std::string huge(5000, 'x');
  append("before\n" + huge + "\r\nafter\n" + huge);
  EXPECT_THAT(read({.chunk = 64, .maxLine = 1000}), ElementsAre("before", "after"));
  // The unfinished overlong tail is not consumed; once ended it is dropped as well.
  append("\nlast\n");
  EXPECT_THAT(read({.chunk = 64, .maxLine = 1000}), ElementsAre("last"));
  // Binary junk with NUL bytes is passed on as it is.
  append(std::string("a\0b\xff\n", 5));
  EXPECT_THAT(read(), ElementsAre(std::string("a\0b\xff", 4)));
}

TEST_F(LogIncrement, StoppingBetweenChunksFeedsNoLineTwice) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "line " + std::to_string(i) + "\n";
  append(text);
  std::atomic<bool> stop{false};
  std::vector<std::string> got;
  status_ = readLogIncrement(path_, at_,
                             [&](std::string_view l) {
                               got.emplace_back(l);
                               if (got.size() == 10) stop = true;
                             },
                             &stop, {.chunk = 16});
  EXPECT_LT(got.size(), 50u);
  for (auto& l : read({.chunk = 16})) got.push_back(std::move(l));
  EXPECT_EQ(got, wholeFileLines(text));
}

}  // namespace
}  // namespace mirkle::gamelog

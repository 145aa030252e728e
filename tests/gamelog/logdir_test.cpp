#include "gamelog/logdir.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/full_disk.h"

namespace mirkle::gamelog {
namespace {

namespace fs = std::filesystem;

// What an empty or missing log.config becomes. The tables below spell the same values out again,
// so a change to the required settings has to be made in both places.
const std::string kFresh =
    "[LoadingScreen]\nLogLevel=1\nFilePrinting=True\nVerbose=False\n\n"
    "[Power]\nLogLevel=1\nFilePrinting=True\nVerbose=True\n";

class LogdirFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run side by side out of each other's
    // folders; the removal below clears what a broken-off run under the same id left behind.
    root_ = fs::temp_directory_path() /
            ("mirkle-logdir-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Replaces what the file held, and binary mode keeps "\r\n" as given. The temporary stream
  // closes at the end of its statement, so a test can set the write time right after the call.
  static void write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // Gives an empty string for a file that cannot be opened as well as for an empty one, so absence
  // has to be checked with fs::exists.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path root_;
};

TEST(LogdirPatterns, Compile) { EXPECT_TRUE(checkLogdirPatterns().ok()); }

struct EditCase {
  const char* name;
  std::string in;
  bool changed;
  std::string out;  // expected text when changed
};

// A final "\n" leaves an empty last line in the last section; it is written back as such, so
// a rewritten file gains a blank line before each following section.
TEST(EditLogConfig, Cases) {
  const EditCase cases[] = {
      {"empty", "", true, kFresh},
      {"already correct, any order, other keys and sections",
       "[Zone]\nLogLevel=1\n\n[Power]\nVerbose=True\n  FilePrinting=True  \nConsolePrinting=x\n"
       "LogLevel=1\n[LoadingScreen]\nFoo=bar\nVerbose=False\nLogLevel=1\nFilePrinting=True\n",
       false, ""},
      {"power with wrong verbose, no loading screen", "[Power]\nVerbose=False\nOther=1\n", true,
       "[Power]\nVerbose=True\nOther=1\n\nLogLevel=1\nFilePrinting=True\n\n"
       "[LoadingScreen]\nLogLevel=1\nFilePrinting=True\nVerbose=False\n"},
      {"value compared case-sensitively",
       "[LoadingScreen]\nLogLevel=1\nFilePrinting=true\nVerbose=False\n"
       "[Power]\nLogLevel=1\nFilePrinting=True\nVerbose=True\n",
       true,
       "[LoadingScreen]\nLogLevel=1\nFilePrinting=True\nVerbose=False\n\n"
       "[Power]\nLogLevel=1\nFilePrinting=True\nVerbose=True\n\n"},
      {"duplicate section: only the first is edited", "[Power]\nLogLevel=0\n[Power]\nLogLevel=0\n",
       true,
       "[Power]\nLogLevel=1\nFilePrinting=True\nVerbose=True\n\n[Power]\nLogLevel=0\n\n\n"
       "[LoadingScreen]\nLogLevel=1\nFilePrinting=True\nVerbose=False\n"},
      {"duplicate key: only the first is rewritten",
       "[Power]\nLogLevel=3\nLogLevel=4\nFilePrinting=True\nVerbose=True\n", true,
       "[Power]\nLogLevel=1\nLogLevel=4\nFilePrinting=True\nVerbose=True\n\n\n"
       "[LoadingScreen]\nLogLevel=1\nFilePrinting=True\nVerbose=False\n"},
      {"lines before the first header stay at the top",
       "; comment\n\n[Power]\nLogLevel=1\nFilePrinting=True\nVerbose=True\n", true,
       "; comment\n\n[Power]\nLogLevel=1\nFilePrinting=True\nVerbose=True\n\n\n"
       "[LoadingScreen]\nLogLevel=1\nFilePrinting=True\nVerbose=False\n"},
      {"CRLF input needing a change is written with LF",
       "[LoadingScreen]\r\nLogLevel=1\r\nFilePrinting=True\r\nVerbose=False\r\n\r\n"
       "[Power]\r\nLogLevel=1\r\nFilePrinting=True\r\nVerbose=False\r\n",
       true,
       "[LoadingScreen]\nLogLevel=1\nFilePrinting=True\nVerbose=False\n\n\n"
       "[Power]\nLogLevel=1\nFilePrinting=True\nVerbose=True\n\n"},
      {"CRLF input already correct is left alone",
       "[LoadingScreen]\r\nLogLevel=1\r\nFilePrinting=True\r\nVerbose=False\r\n"
       "[Power]\r\nLogLevel=1\r\nFilePrinting=True\r\nVerbose=True\r\n",
       false, ""},
      {"header with trailing space, key with leading space kept when right",
       "[Power]  \n  LogLevel=1\nFilePrinting= True\nVerbose=True", true,
       "[Power]\n  LogLevel=1\nFilePrinting=True\nVerbose=True\n\n"
       "[LoadingScreen]\nLogLevel=1\nFilePrinting=True\nVerbose=False\n"},
      {"not a header: indented brackets or bad name", " [Power]\n[Po wer]\n", true,
       " [Power]\n[Po wer]\n\n[LoadingScreen]\nLogLevel=1\nFilePrinting=True\nVerbose=False\n\n"
       "[Power]\nLogLevel=1\nFilePrinting=True\nVerbose=True\n"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    LogConfigEdit e = editLogConfig(c.in);
    EXPECT_EQ(e.changed, c.changed);
    if (c.changed) {
      EXPECT_EQ(e.text, c.out);
      // The edit reaches a fixed point: its output needs no further change.
      EXPECT_FALSE(editLogConfig(e.text).changed);
    }
  }
}

TEST_F(LogdirFiles, EnsureLogConfigMissingFileCreatesParentsAndFreshContent) {
  fs::path p = root_ / "a/b/log.config";
  absl::StatusOr<bool> r = ensureLogConfigAt(p);
  ASSERT_TRUE(r.ok()) << r.status();
  // True means that the file was written, not merely that it is in order.
  EXPECT_TRUE(*r);
  EXPECT_EQ(read(p), kFresh);
  // The new file gets mode 0644 and the folder made on the way 0755: others can read the file and
  // reach it, but only the owner can write.
  EXPECT_EQ(fs::status(p).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  EXPECT_EQ(fs::status(root_ / "a").permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                fs::perms::others_read | fs::perms::others_exec);
}

TEST_F(LogdirFiles, EnsureLogConfigCorrectFileIsNotWritten) {
  fs::path p = root_ / "log.config";
  // A file is correct when it holds the required values, not when it equals kFresh: the comment,
  // its CRLF and the extra section must neither cause a write nor get lost.
  const std::string correct = "; mine\r\n" + kFresh + "[Zone]\nLogLevel=9\n";
  write(p, correct);
  // A day-old write time shows up even a rewrite with the same bytes, which would move the time to
  // now.
  fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(p, old);
  absl::StatusOr<bool> r = ensureLogConfigAt(p);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);
  EXPECT_EQ(fs::last_write_time(p), old);
  EXPECT_EQ(read(p), correct);
}

// These paths fail whatever rights the test runs with: a file where a folder is needed, and a
// folder where a file is needed, stop root as well.
TEST_F(LogdirFiles, EnsureLogConfigErrors) {
  // The parent is a file: the folder cannot be made.
  write(root_ / "file", "x");
  absl::StatusOr<bool> r = ensureLogConfigAt(root_ / "file/log.config");
  EXPECT_FALSE(r.ok());
  // The path is a folder: unreadable, and the write fails.
  fs::create_directories(root_ / "dir.config");
  EXPECT_FALSE(ensureLogConfigAt(root_ / "dir.config").ok());
  // ensureLogConfig drops single errors and reports the one written file.
  EXPECT_TRUE(ensureLogConfig({root_ / "file/log.config", root_ / "ok/log.config"}));
  // The call above has already written ok/log.config, so nothing is left to change. False means
  // that no file was written, which covers an unchanged file, a failed one and an empty list
  // alike.
  EXPECT_FALSE(ensureLogConfig({root_ / "ok/log.config"}));
  EXPECT_FALSE(ensureLogConfig(std::vector<fs::path>{}));
}

// The game's file is replaced whole: a disk that takes no more bytes leaves the old ones, and a
// written file keeps the mode the user gave it.
TEST_F(LogdirFiles, EnsureLogConfigKeepsOldBytesOnAFullDiskAndItsMode) {
  const fs::path p = root_ / "log.config";
  const std::string old = "[Power]\nLogLevel=1\n";
  write(p, old);
  ::chmod(p.c_str(), 0640);
  {
    // The full disk lasts only for this block, so the second attempt further down runs without it
    // and can succeed.
    test_support::FullDisk full(8);
    EXPECT_FALSE(ensureLogConfigAt(p).ok());
  }
  EXPECT_EQ(read(p), old);
  // The folder must hold nothing but log.config: a temporary file left over from the failed write
  // would show up here.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(root_), {}), std::vector<fs::path>{p});

  absl::StatusOr<bool> written = ensureLogConfigAt(p);
  ASSERT_TRUE(written.ok()) << written.status();
  EXPECT_TRUE(*written);
  EXPECT_NE(read(p), old);
  // This is the 0640 set at the top, not the 0644 a new file gets, so replacing the file has to
  // carry the old mode over.
  EXPECT_EQ(fs::status(p).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(LogdirFiles, EnsureLogConfigBadInputNeverCrashes) {
  // The fixed seed gives the same junk on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::string junk(64 * 1024, '\0');
  for (char& c : junk) c = static_cast<char>(rng());
  std::string longLine = "[Power]\nVerbose=" + std::string(3 << 20, 'x') + "\n";
  // The second text has a value of 3 MiB on one line. The third is given its length because of the
  // NUL inside it; 10 also takes in the literal's closing NUL. None of the three holds the
  // required values, so each call must report a write.
  for (const std::string& in : {junk, longLine, std::string("[\xff\xfe]\n\x00\x01=\n", 10)}) {
    fs::path p = root_ / "log.config";
    write(p, in);
    absl::StatusOr<bool> r = ensureLogConfigAt(p);
    ASSERT_TRUE(r.ok()) << r.status();
    EXPECT_TRUE(*r);
    // Whatever the junk, the result holds the required values.
    EXPECT_FALSE(editLogConfig(read(p)).changed);
  }
}

// Unlike EditCase there is no changed flag: the merge gives back only the text, and a file that
// needs no change is one whose text comes back equal.
struct ClientCase {
  const char* name;
  std::string in;
  std::string out;
};

// The limit counts only in the Log section: the one under Aux keeps its 7. A missing key goes in
// after the section's last filled line, so the blank line before Aux stays where it was. Where
// editLogConfig leaves a correct CRLF file alone, this merge turns its line ends to LF all the
// same.
TEST(MergeClientConfig, Cases) {
  const ClientCase cases[] = {
      {"empty", "", "[Log]\nFileSizeLimit.Int=-1\n"},
      {"other sections kept, log added at the end", "[Config]\nVersion=3\n",
       "[Config]\nVersion=3\n\n[Log]\nFileSizeLimit.Int=-1\n"},
      {"limit replaced in place", "[Log]\nA=1\nFileSizeLimit.Int = 5000\nB=2\n[Aux]\nC=3\n",
       "[Log]\nA=1\nFileSizeLimit.Int=-1\nB=2\n[Aux]\nC=3\n"},
      {"key added at the end of the log section", "[Log]\nA=1\n\n[Aux]\nFileSizeLimit.Int=7\n",
       "[Log]\nA=1\nFileSizeLimit.Int=-1\n\n[Aux]\nFileSizeLimit.Int=7\n"},
      {"CRLF becomes LF", "[Log]\r\nFileSizeLimit.Int=-1\r\n", "[Log]\nFileSizeLimit.Int=-1\n"},
      {"a similar key is not the limit", "[Log]\nFileSizeLimit.IntX=1",
       "[Log]\nFileSizeLimit.IntX=1\nFileSizeLimit.Int=-1\n"},
  };
  for (const ClientCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mergeClientConfig(c.in), c.out);
  }
}

TEST_F(LogdirFiles, EnsureClientConfig) {
  const std::string required = "[Log]\nFileSizeLimit.Int=-1\n";
  fs::path p = root_ / "client.config";
  // A folder with logs but not the game is left alone.
  fs::create_directories(root_ / "Logs");
  ensureClientConfig(root_);
  EXPECT_FALSE(fs::exists(p));
  // The presence of Hearthstone.exe is what turns the same call from doing nothing into writing
  // the file.
  write(root_ / "Hearthstone.exe", "MZ");
  ensureClientConfig(root_);
  EXPECT_EQ(read(p), required);

  fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(p, old);
  // The file already reads as required, so its day-old write time must survive the call.
  ensureClientConfig(root_);
  EXPECT_EQ(fs::last_write_time(p), old);

  // The value is right here; the CRLF line ends alone are enough for a rewrite.
  write(p, "[Log]\r\nFileSizeLimit.Int=-1\r\n");
  ensureClientConfig(root_);
  EXPECT_EQ(read(p), required);

  write(p, "[Cfg]\nX=1\n[Log]\nFileSizeLimit.Int=10\n");
  ensureClientConfig(root_);
  EXPECT_EQ(read(p), "[Cfg]\nX=1\n[Log]\nFileSizeLimit.Int=-1\n");

  ensureClientConfig(fs::path());  // nothing to do, nothing written anywhere
  ensureClientConfig(root_ / "missing");
  // Writing the file must not create the game folder on the way.
  EXPECT_FALSE(fs::exists(root_ / "missing"));
}

TEST_F(LogdirFiles, ResolveLogsDir) {
  // Two kinds of folder are accepted: a game folder with Logs inside, and a log folder itself,
  // known here by a Power.log or by a launch folder with full date and time in its name. The one
  // folder in sub/LOGS is empty and named with a bare year, so sub/LOGS is neither and gives an
  // empty path.
  fs::create_directories(root_ / "game/Logs");
  fs::create_directories(root_ / "nologs");
  write(root_ / "lower/logs/Power.log", "");
  fs::create_directories(root_ / "sub/LOGS/Hearthstone_2024");
  write(root_ / "launches/Logs/Hearthstone_2026_03_01_20_00_00/Power.log", "");

  EXPECT_EQ(resolveLogsDir(root_ / "game"), root_ / "game/Logs");
  EXPECT_EQ(resolveLogsDir(root_ / "nologs"), fs::path());
  EXPECT_EQ(resolveLogsDir(root_ / "lower/logs"), root_ / "lower/logs");
  // With a slash at the end, the last element of the path is empty. fs::path compares element by
  // element, so a slash kept in the result would fail here.
  EXPECT_EQ(resolveLogsDir(root_ / "lower/logs/"), root_ / "lower/logs");
  EXPECT_EQ(resolveLogsDir(root_ / "sub/LOGS"), fs::path());
  EXPECT_EQ(resolveLogsDir(fs::path()), fs::path());
  // A Logs folder chosen by hand that holds only launch folders.
  EXPECT_EQ(resolveLogsDir(root_ / "launches/Logs"), root_ / "launches/Logs");
  // A log folder leads one step up to its installation, again despite the final slash, while a
  // game folder is returned as it is.
  EXPECT_EQ(installationDirOf(root_ / "launches/Logs/"), root_ / "launches");
  EXPECT_EQ(installationDirOf(root_ / "game"), root_ / "game");
  EXPECT_TRUE(validLogScanDir(root_ / "game"));
  EXPECT_FALSE(validLogScanDir(root_ / "sub/LOGS"));
  EXPECT_FALSE(validLogScanDir(root_ / "does-not-exist"));
}

TEST_F(LogdirFiles, NewestLogFile) {
  using namespace std::chrono_literals;
  fs::path logs = root_ / "Logs";
  auto base = fs::file_time_type::clock::now() - 1h;
  write(logs / "Power.log", "");
  EXPECT_EQ(newestLogFile(logs, "Power"), logs / "Power.log");
  EXPECT_EQ(newestLogFile(logs, "LoadingScreen"), fs::path());

  // Sub-folders win over the direct file; equal times keep the first by name.
  write(logs / "B/Power.log", "");
  // Written after B, so that A wins at equal times by its name and not by being made first.
  write(logs / "A/Power.log", "");
  write(logs / "C/LoadingScreen.log", "");
  // Both times lie an hour back, older than the Power.log written directly in Logs, so the
  // sub-folders have to win by their place and not by their age.
  fs::last_write_time(logs / "A/Power.log", base);
  fs::last_write_time(logs / "B/Power.log", base);
  EXPECT_EQ(newestLogFile(logs, "Power"), logs / "A/Power.log");
  // One nanosecond must be enough to decide, so times are compared at full precision, and the file
  // system under the test has to store them that finely.
  fs::last_write_time(logs / "B/Power.log", base + 1ns);
  EXPECT_EQ(newestLogFile(logs, "Power"), logs / "B/Power.log");
  // A sub-folder counts only if it holds the file asked for: C is passed over for Power, as A and
  // B are here.
  EXPECT_EQ(newestLogFile(logs, "LoadingScreen"), logs / "C/LoadingScreen.log");

  EXPECT_EQ(newestLogFile(root_ / "missing", "Power"), fs::path());
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  // One entry for each call of set, in call order. An empty optional means the variable did not
  // exist, which is not the same as an empty value.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(UserPlaces, FromTheEnvironment) {
  ScopedEnv env;
  env.set("HOME", "/home/u");
  env.set("WINEPREFIX", nullptr);
  env.set("XDG_DATA_HOME", nullptr);
  env.set("XDG_CONFIG_HOME", "");
  UserPlaces p = currentUserPlaces();
  EXPECT_EQ(p.home, "/home/u");
  EXPECT_EQ(p.winePrefix, fs::path());
  EXPECT_EQ(p.dataHome, "/home/u/.local/share");
  EXPECT_EQ(p.configHome, "/home/u/.config");

  env.set("WINEPREFIX", "/games/wine");
  env.set("XDG_DATA_HOME", "/data");
  env.set("XDG_CONFIG_HOME", "/config");
  p = currentUserPlaces();
  EXPECT_EQ(p.winePrefix, "/games/wine");
  EXPECT_EQ(p.dataHome, "/data");
  EXPECT_EQ(p.configHome, "/config");

  // Relative values are not where Wine or the XDG rules look.
  env.set("WINEPREFIX", "wine");
  env.set("XDG_DATA_HOME", "data");
  p = currentUserPlaces();
  EXPECT_EQ(p.winePrefix, fs::path());
  EXPECT_EQ(p.dataHome, "/home/u/.local/share");
}

#if defined(__APPLE__)
TEST(Locations, MacPaths) {
  const UserPlaces places = homePlaces("/Users/u");
  EXPECT_THAT(
      logConfigPaths("/Applications/Hearthstone", places),
      ::testing::ElementsAre(
          fs::path("/Users/u/Library/Preferences/Blizzard/Hearthstone/log.config"),
          fs::path("/Users/u/Library/Application Support/Blizzard/Hearthstone/log.config")));
  EXPECT_THAT(discoverHearthstoneDirs(places),
              ::testing::ElementsAre(fs::path("/Applications/Hearthstone"),
                                     fs::path("/Users/u/Applications/Hearthstone")));
  EXPECT_TRUE(logConfigPaths("/Applications/Hearthstone", UserPlaces{}).empty());
  EXPECT_THAT(discoverHearthstoneDirs(UserPlaces{}),
              ::testing::ElementsAre(fs::path("/Applications/Hearthstone")));
}
#endif

}  // namespace
}  // namespace mirkle::gamelog

/*
 * Runs openInBrowser against small shell scripts named xdg-open in a temporary folder, which is
 * passed in as the place to look for the program. What the script wrote down, or the absence of
 * that file, shows whether and how it was called.
 */
#include "platform/open_url.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace mirkle::platform {
namespace {

namespace fs = std::filesystem;

// A folder with a stand-in xdg-open that records its arguments and exits with `code`.
class OpenUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs at the same time out of each other's folder.
    dir_ = fs::path(::testing::TempDir()) / ("open_url_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void fakeOpener(int code) {
    const fs::path p = dir_ / "xdg-open";
    // Prints one argument per line, so a split address would show as several lines. The temporary
    // stream closes the file at the end of the statement, before anything runs it.
    std::ofstream(p) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir_ / "args").string()
                     << "'\nexit " << code << "\n";
    ::chmod(p.c_str(), 0755);
  }
  std::string args() const {
    std::ifstream in(dir_ / "args");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path dir_;
};

TEST_F(OpenUrlTest, OnlyWebAddressesGoToXdgOpenAsOneArgument) {
  fakeOpener(0);
  EXPECT_TRUE(openInBrowser("https://hearthstonejson.com/?a=1;b=$(x)", dir_.string(), {}).ok());
  EXPECT_EQ(args(), "https://hearthstonejson.com/?a=1;b=$(x)\n");
  // Removed so that the check at the end can tell that no later call ran the script.
  fs::remove(dir_ / "args");
  for (const char* url : {"file:///etc/passwd", "/usr/bin/xterm", "--help"}) {
    EXPECT_EQ(openInBrowser(url, dir_.string(), {}).code(), absl::StatusCode::kInvalidArgument)
        << url;
  }
  EXPECT_FALSE(fs::exists(dir_ / "args"));
}

TEST_F(OpenUrlTest, MissingOrFailingOpenerIsAnError) {
  EXPECT_EQ(openInBrowser("https://example.org/", dir_.string(), {}).code(),
            absl::StatusCode::kNotFound);
  fakeOpener(4);
  EXPECT_FALSE(openInBrowser("https://example.org/", dir_.string(), {}).ok());
}

// At quit the task's stop ends an opener that hangs instead of keeping the app waiting.
TEST_F(OpenUrlTest, StopEndsAHungOpener) {
  const fs::path p = dir_ / "xdg-open";
  // With exec the sleep replaces the shell, so ending the one process leaves no child behind.
  std::ofstream(p) << "#!/bin/sh\nexec sleep 30\n";
  ::chmod(p.c_str(), 0755);
  std::stop_source stop;
  std::jthread quit([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop.request_stop();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(openInBrowser("https://example.org/", dir_.string(), stop.get_token()).code(),
            absl::StatusCode::kCancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace mirkle::platform

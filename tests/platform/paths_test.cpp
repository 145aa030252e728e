#include "platform/paths.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace mirkle {
namespace {

namespace fs = std::filesystem;

// Restores an environment variable when the test ends.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    // Copied into a string, because a later setenv may invalidate the pointer getenv returned. A
    // variable set to empty still counts as set and comes back empty.
    if (const char* v = getenv(name)) old_ = v;
  }
  ~EnvGuard() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Kept as a pointer, so the name must outlive the guard; the tests pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PathsTest, UserDataDirFollowsXdgConfigHomeAndCreatesParents) {
  EnvGuard g("XDG_CONFIG_HOME");
  fs::path base = fs::path(::testing::TempDir()) / ("paths_" + std::to_string(getpid())) / "a/b";
  // Two parents up from paths_<pid>/a/b is paths_<pid>, so a and b do not exist when userDataDir
  // runs.
  fs::remove_all(base.parent_path().parent_path());
  setenv("XDG_CONFIG_HOME", base.c_str(), 1);
  auto dir = userDataDir();
  ASSERT_TRUE(dir.ok()) << dir.status();
  EXPECT_EQ(*dir, base / "mirkle");
  EXPECT_TRUE(fs::is_directory(*dir));
  // It holds the user's history: private, and made private when an older run left it open.
  EXPECT_EQ(fs::status(*dir).permissions(), fs::perms::owner_all);
  // Opens the folder to 0744, so the second call has something to tighten.
  fs::permissions(*dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(userDataDir().ok());
  EXPECT_EQ(fs::status(*dir).permissions(), fs::perms::owner_all);
  fs::remove_all(base.parent_path().parent_path());
}

TEST(PathsTest, RelativeXdgConfigHomeFallsBackToHomeConfig) {
  EnvGuard g("XDG_CONFIG_HOME"), h("HOME");
  fs::path home = fs::path(::testing::TempDir()) / ("home_" + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", "relative/dir", 1);
  auto dir = userDataDir();
  ASSERT_TRUE(dir.ok()) << dir.status();
  EXPECT_EQ(*dir, home / ".config/mirkle");
  fs::remove_all(home);
}

TEST(PathsTest, UnwritableLocationIsAnError) {
  EnvGuard g("XDG_CONFIG_HOME");
  fs::path file = fs::path(::testing::TempDir()) / ("plainfile_" + std::to_string(getpid()));
  {
    std::FILE* f = std::fopen(file.c_str(), "w");
    std::fclose(f);
  }
  setenv("XDG_CONFIG_HOME", file.c_str(), 1);  // a file where a directory must be
  EXPECT_FALSE(userDataDir().ok());
  fs::remove(file);
}

}  // namespace
}  // namespace mirkle

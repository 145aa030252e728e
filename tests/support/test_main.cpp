// The main of every test program. Each process gets a temporary folder of its own, which
// ::testing::TempDir() and std::filesystem::temp_directory_path() both name and which goes with
// the process; and a watchdog that ends a test before CTest's time limit would kill it, so that
// the folder still goes and the log says which test did not finish.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* kPrefix = "mirkle-test-";

// Folders of earlier test processes that died without removing theirs (a crash, a kill):
// named by their pid, owned by this user, and that pid gone.
void removeOrphans(const fs::path& base) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kPrefix, 0) != 0) continue;
    const long pid =
        std::strtol(name.c_str() + std::char_traits<char>::length(kPrefix), nullptr, 10);
    struct stat st {};
    if (pid <= 0 || ::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::getuid()) {
      continue;
    }
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    fs::remove_all(entry.path(), ec);
  }
}

// A fresh folder under $TMPDIR (or /tmp), made the temporary folder of this process and of
// the programs it starts.
fs::path makeOwnTempDir() {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path base = tmp && tmp[0] == '/' ? fs::path(tmp) : fs::path("/tmp");
  removeOrphans(base);
  std::string templ = (base / (kPrefix + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (!::mkdtemp(templ.data())) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  ::setenv("TMPDIR", templ.c_str(), 1);
  ::setenv("TEST_TMPDIR", (templ + "/").c_str(), 1);
  return templ;
}

// CTest's limit for the test, passed in MIRKLE_TEST_TIMEOUT (seconds); none when run by hand.
void startWatchdog(const fs::path& ownTemp) {
  const char* limit = std::getenv("MIRKLE_TEST_TIMEOUT");
  const long seconds = limit ? std::strtol(limit, nullptr, 10) : 0;
  if (seconds <= 0) return;
  // Ten seconds before CTest's kill leaves time for the report and the removal.
  const auto after = std::chrono::seconds(seconds > 20 ? seconds - 10 : seconds);
  std::thread([after, ownTemp] {
    std::this_thread::sleep_for(after);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::fprintf(stderr, "\n%s.%s did not finish within %lld s: stopped\n",
                 info ? info->test_suite_name() : "?", info ? info->name() : "?",
                 static_cast<long long>(after.count()));
    std::error_code ec;
    fs::remove_all(ownTemp, ec);
    std::_Exit(1);
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path ownTemp = makeOwnTempDir();
  ::testing::InitGoogleTest(&argc, argv);
  startWatchdog(ownTemp);
  const int rc = RUN_ALL_TESTS();
  std::error_code ec;
  fs::remove_all(ownTemp, ec);
  return rc;
}

/*
 * Runs a real dbus-daemon for tests that need a message bus. PrivateBus::start finds the program
 * on PATH, writes a configuration into a new folder, spawns the daemon and reads the address it
 * prints; clients connect with that address. The object owns both process and folder: stop ends
 * the daemon early, and the destructor does the same and removes the folder.
 */
#pragma once

// A message bus of the test's own, so a test neither needs nor disturbs the user's session bus.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace mirkle::test_support {

namespace fs = std::filesystem;

inline std::optional<fs::path> findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The <= also tries an empty last entry, as in "/bin:", which looks in the current directory.
  // For "/usr/bin:/bin" start goes 0, 9, 14 and the loop ends past size 13.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

// A dbus-daemon listening on a socket in a fresh folder; stopped and removed with the object.
class PrivateBus {
 public:
  static std::unique_ptr<PrivateBus> start() {
    auto daemon = findOnPath("dbus-daemon");
    if (!daemon) return nullptr;
    auto bus = std::unique_ptr<PrivateBus>(new PrivateBus);
    // With the pid, the counter gives each bus in this process its own folder.
    static int n = 0;
    bus->dir_ = fs::path(::testing::TempDir()) /
                ("bus_" + std::to_string(getpid()) + "_" + std::to_string(++n));
    fs::remove_all(bus->dir_);
    fs::create_directories(bus->dir_);
    fs::path conf = bus->dir_ / "bus.conf";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // daemon reads it. The policy lets any client own any name, which a fake service needs.
    std::ofstream(conf) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                           "Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:path="
                        << (bus->dir_ / "bus").string()
                        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // It complains that it may not raise its descriptor limit; nothing the test needs.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string confArg = "--config-file=" + conf.string();
    // Without forking, pid_ stays the daemon's own pid, which stop needs; the address goes to
    // descriptor 1, the pipe.
    std::vector<std::string> args = {"dbus-daemon", confArg, "--nofork", "--print-address=1"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = ::posix_spawn(&bus->pid_, daemon->c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      return nullptr;
    }
    // Reading up to the newline also waits until the daemon is listening. If it dies first, the
    // read ends because our write end is closed, and the address stays empty.
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') bus->address_ += c;
    ::close(fds[0]);
    // Dropping bus here stops the daemon and removes the folder.
    if (bus->address_.empty()) return nullptr;
    return bus;
  }

  ~PrivateBus() {
    stop();
    fs::remove_all(dir_);
  }

  void stop() {
    // Makes a second stop harmless, and keeps kill from getting -1 or 0, which would signal many
    // processes.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  const std::string& address() const { return address_; }

 private:
  PrivateBus() = default;
  pid_t pid_ = -1;
  fs::path dir_;
  std::string address_;
};

}  // namespace mirkle::test_support

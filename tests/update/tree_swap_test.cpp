// The swap of an installed tree for a new one, its first start, its confirmation and its
// rollback, with a failure or a kill at every file operation: the next starts always find one
// whole version at the root, the old or the new, and nothing else is left beside it.

#include "update/tree_swap.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "platform/file_op_hook.h"
#include "update/release_tree.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

constexpr char kOld[] = "0.3.6";
constexpr char kNew[] = "0.4.0";

// Each version's files; "share/a" is in both, the others in one only.
const std::vector<std::string> kOldFiles = {"bin/mirkle", "share/a", "share/old/only"};
const std::vector<std::string> kNewFiles = {"bin/mirkle", "share/a", "lib/new-only"};

std::string bodyOf(const std::string& version, const std::string& file) {
  return file == "bin/mirkle" ? "mirkle " + version : version + " " + file;
}

// How the file system takes the swap: with exchange, or one without it (the move file by file).
enum class FileSystem { Exchange, NoExchange };

class TreeSwapTest : public ::testing::TestWithParam<FileSystem> {
 protected:
  void SetUp() override {
    base_ = fs::path(::testing::TempDir()) / ("swap_" + std::to_string(::getpid()));
    reset();
  }
  void TearDown() override {
    setFileOpHook({});
    fs::remove_all(base_);
  }

  void reset() {
    fs::remove_all(base_);
    makeTree(root(), kOld, kOldFiles);
    makeTree(tree(), kNew, kNewFiles);
  }
  static void makeTree(const fs::path& at, const std::string& version,
                       const std::vector<std::string>& files) {
    std::set<std::string> entries;
    for (const std::string& f : files) {
      fs::create_directories((at / f).parent_path());
      std::ofstream(at / f) << bodyOf(version, f);
      entries.insert(f);
      for (fs::path p = fs::path(f).parent_path(); !p.empty(); p = p.parent_path()) {
        entries.insert(p.string() + "/");
      }
    }
    std::ofstream marker(at / kReleaseMarker);
    marker << "mirkle-release 1\nversion " << version << "\nplatform linux-amd64\n";
    for (const std::string& e : entries) marker << e << "\n";
  }
  fs::path root() const { return base_ / "apps/mirkle"; }
  fs::path tree() const { return base_ / "apps/mirkle.update-new/mirkle-0.4.0-linux-amd64"; }
  fs::path old() const { return base_ / "apps/mirkle.update-old"; }

  // Every operation runs through the hook: the file system's kind, and the fault of a test.
  void useHook(std::function<absl::Status(std::string_view)> fault = {}) {
    const bool exchange = GetParam() == FileSystem::Exchange;
    setFileOpHook([exchange, fault](std::string_view op) {
      if (op == "exchange" && !exchange) return absl::UnimplementedError("no exchange here");
      return fault ? fault(op) : absl::OkStatus();
    });
  }

  static std::string programAt(const fs::path& at) {
    absl::StatusOr<std::string> bytes = readFile(at / "bin/mirkle", 64);
    return bytes.ok() ? *bytes : "none";
  }
  // The version whose files `at` holds, every one its marker lists and nothing else, or none.
  static std::optional<std::string> wholeVersionAt(const fs::path& at) {
    absl::StatusOr<ReleaseMarker> m = readReleaseMarker(at);
    if (!m.ok()) return std::nullopt;
    std::set<std::string> seen;
    for (const auto& e : fs::recursive_directory_iterator(at)) {
      const std::string rel = fs::relative(e.path(), at).string();
      if (rel == kReleaseMarker) continue;
      seen.insert(e.is_directory() ? rel + "/" : rel);
      if (e.is_directory()) continue;
      absl::StatusOr<std::string> body = readFile(e.path(), 256);
      if (!body.ok() || *body != bodyOf(m->version, rel)) return std::nullopt;
    }
    if (seen != m->entries) return std::nullopt;
    return m->version;
  }
  // What lies beside the root.
  std::set<std::string> besideRoot() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(base_ / "apps")) {
      names.insert(e.path().filename().string());
    }
    return names;
  }

  // A start of whatever program the root holds, as main() runs it: settling, starting the root's
  // program when it changed, and saying it is up unless `comesUp` is false. At most three.
  void startUp(bool comesUp = true) {
    for (int i = 0; i < 3; ++i) {
      const std::string program = programAt(root());
      ASSERT_TRUE(program == std::string("mirkle ") + kOld ||
                  program == std::string("mirkle ") + kNew)
          << "no program to start: " << program;
      const std::string running = program.substr(7);
      if (settleTreeSwap(root(), running) == SettledSwap::StartRoot) continue;
      if (comesUp) confirmTreeSwap(root(), running);
      return;
    }
    FAIL() << "no start settled within three";
  }

  fs::path base_;
};

INSTANTIATE_TEST_SUITE_P(FileSystems, TreeSwapTest,
                         ::testing::Values(FileSystem::Exchange, FileSystem::NoExchange),
                         [](const ::testing::TestParamInfo<FileSystem>& p) {
                           return p.param == FileSystem::Exchange ? "Exchange" : "NoExchange";
                         });

TEST_P(TreeSwapTest, TheOldTreeGoesOnlyOnceTheNewOneIsUp) {
  useHook();
  ASSERT_TRUE(swapInTree(root(), tree(), kNew).ok());
  EXPECT_EQ(wholeVersionAt(root()), kNew);
  EXPECT_EQ(wholeVersionAt(old()), kOld);
  EXPECT_EQ(besideRoot(),
            (std::set<std::string>{"mirkle", "mirkle.update-old", "mirkle.update-journal"}));
  // The new program's first start, then its word that it is up.
  EXPECT_EQ(settleTreeSwap(root(), kNew), SettledSwap::Nothing);
  EXPECT_EQ(wholeVersionAt(old()), kOld);
  confirmTreeSwap(root(), kNew);
  EXPECT_EQ(besideRoot(), std::set<std::string>{"mirkle"});
  EXPECT_EQ(settleTreeSwap(root(), kNew), SettledSwap::Nothing);
  EXPECT_EQ(wholeVersionAt(root()), kNew);
}

TEST_P(TreeSwapTest, ANewVersionThatNeverComesUpIsRolledBack) {
  useHook();
  ASSERT_TRUE(swapInTree(root(), tree(), kNew).ok());
  EXPECT_EQ(settleTreeSwap(root(), kNew), SettledSwap::Nothing);  // starts, then dies
  EXPECT_EQ(settleTreeSwap(root(), kNew), SettledSwap::StartRoot);
  EXPECT_EQ(wholeVersionAt(root()), kOld);
  EXPECT_EQ(besideRoot(), std::set<std::string>{"mirkle"});
  // The old program, started in its place, finds nothing more to do.
  EXPECT_EQ(settleTreeSwap(root(), kOld), SettledSwap::Nothing);
}

// A step that fails undoes the earlier ones: the installed tree is whole, nothing is left.
TEST_P(TreeSwapTest, AFailureAtAnyFileOperationLeavesTheOldTree) {
  for (int failAt = 0;; ++failAt) {
    SCOPED_TRACE("failing operation " + std::to_string(failAt));
    reset();
    int seen = 0;
    useHook([&](std::string_view op) {
      return seen++ == failAt ? absl::UnavailableError("injected at " + std::string(op))
                              : absl::OkStatus();
    });
    const absl::Status st = swapInTree(root(), tree(), kNew);
    if (st.ok()) {
      EXPECT_GT(failAt, 10) << "the sweep reached the end";
      break;
    }
    fs::remove_all(base_ / "apps/mirkle.update-new");  // the updater's own clean-up
    EXPECT_EQ(wholeVersionAt(root()), kOld);
    EXPECT_EQ(besideRoot(), std::set<std::string>{"mirkle"});
  }
}

// A stale old tree (an earlier confirmation could not remove it) is never put back by a failed
// update: it is cleared before the swap, and the failed update leaves the installed tree.
TEST_P(TreeSwapTest, AStaleOldTreeIsNeverSwappedIn) {
  makeTree(old(), "0.2.0", kOldFiles);
  bool failed = false;
  useHook([&](std::string_view op) {
    // The first operation after the new tree took the root fails.
    if (!failed && op == "sync" && wholeVersionAt(root()) == kNew) {
      failed = true;
      return absl::UnavailableError("injected");
    }
    return absl::OkStatus();
  });
  EXPECT_FALSE(swapInTree(root(), tree(), kNew).ok());
  fs::remove_all(base_ / "apps/mirkle.update-new");
  EXPECT_TRUE(failed);
  EXPECT_EQ(wholeVersionAt(root()), kOld);
  EXPECT_EQ(besideRoot(), std::set<std::string>{"mirkle"});
}

// A removal that fails at the confirmation is reported and tried again at the next start; the
// old tree it left is never put back.
TEST_P(TreeSwapTest, AFailedRemovalIsTriedAgainAndNeverSwappedIn) {
  useHook();
  ASSERT_TRUE(swapInTree(root(), tree(), kNew).ok());
  EXPECT_EQ(settleTreeSwap(root(), kNew), SettledSwap::Nothing);
  int removals = 0;
  useHook([&](std::string_view op) {
    return op == "remove" && removals++ == 1 ? absl::PermissionDeniedError("injected")
                                             : absl::OkStatus();
  });
  confirmTreeSwap(root(), kNew);
  EXPECT_NE(besideRoot(), std::set<std::string>{"mirkle"}) << "the failed removal left a part";
  useHook();
  // Later starts, even ones that would roll a never-confirmed version back, keep the new one.
  EXPECT_EQ(settleTreeSwap(root(), kNew), SettledSwap::Nothing);
  EXPECT_EQ(settleTreeSwap(root(), kNew), SettledSwap::Nothing);
  EXPECT_EQ(wholeVersionAt(root()), kNew);
  EXPECT_EQ(besideRoot(), std::set<std::string>{"mirkle"});
}

// Folders the user may not write or enter (0555 in an old tree, 0000 from an old archive) are
// removed all the same. As root no permission stops a removal, so the test drops to nobody.
TEST(RemoveOwnTree, OpensUpFoldersItMayNotWriteOrEnter) {
  const fs::path dir = fs::path("/tmp") / ("own_tree_" + std::to_string(::getpid()));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    fs::create_directories(dir / "share/locked/deeper");
    std::ofstream(dir / "share/locked/deeper/file") << "x";
    fs::permissions(dir / "share/locked/deeper", fs::perms::none);
    fs::permissions(dir / "share/locked", static_cast<fs::perms>(0555));
    std::error_code ec;
    fs::remove_all(dir, ec);
    const bool plainRemovalFails = static_cast<bool>(ec);
    const bool removed = removeOwnTree(dir).ok() && !fs::exists(dir);
    ::_exit(plainRemovalFails && removed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: cannot drop to nobody; 1: the tree stayed";
  fs::remove_all(dir);
}

// The kill-point sweep: the process dies before its n-th file operation, for every n, in an
// install followed by a first start that comes up, and in one followed by a start that never
// does. After the kill the root still holds a program; after at most three starts it holds one
// whole version, old or new, and nothing is left beside it; a start after that changes nothing.
TEST_P(TreeSwapTest, AKillAtAnyFileOperationLeavesOneWholeVersion) {
  struct Scenario {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Scenario> scenarios = {
      {"install, first start, confirm",
       [&] {
         if (!swapInTree(root(), tree(), kNew).ok()) ::_exit(2);
         settleTreeSwap(root(), kNew);
         confirmTreeSwap(root(), kNew);
       }},
      {"install, a start that dies, a rollback",
       [&] {
         if (!swapInTree(root(), tree(), kNew).ok()) ::_exit(2);
         settleTreeSwap(root(), kNew);
         settleTreeSwap(root(), kNew);
         settleTreeSwap(root(), kOld);
       }},
  };
  int kills = 0;
  for (const Scenario& s : scenarios) {
    for (int killAt = 0;; ++killAt) {
      SCOPED_TRACE(std::string(s.name) + ", killed before operation " + std::to_string(killAt));
      reset();
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        int seen = 0;
        useHook([&](std::string_view) {
          if (seen++ == killAt) ::raise(SIGKILL);
          return absl::OkStatus();
        });
        s.run();
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      if (WIFEXITED(status)) {
        ASSERT_EQ(WEXITSTATUS(status), 0);
        break;  // the scenario ran out of operations before this one
      }
      ++kills;
      useHook();
      const std::string program = programAt(root());
      ASSERT_TRUE(program == std::string("mirkle ") + kOld ||
                  program == std::string("mirkle ") + kNew)
          << program;
      startUp();
      const std::optional<std::string> version = wholeVersionAt(root());
      ASSERT_TRUE(version == kOld || version == kNew);
      EXPECT_EQ(besideRoot(), std::set<std::string>{"mirkle"});
      startUp();
      EXPECT_EQ(wholeVersionAt(root()), version);
      EXPECT_EQ(besideRoot(), std::set<std::string>{"mirkle"});
    }
  }
  EXPECT_GT(kills, 40);
}

}  // namespace
}  // namespace mirkle

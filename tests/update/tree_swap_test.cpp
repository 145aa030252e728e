// The swap of an installed tree for a new one, with a failure or a kill at every step: the next
// start always finds a tree that starts, and the old tree goes only once the new one is up.

#include "update/tree_swap.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "update/release_tree.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

class TreeSwapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::path(::testing::TempDir()) / ("swap_" + std::to_string(::getpid()));
    reset();
  }
  void TearDown() override { fs::remove_all(base_); }

  void reset() {
    fs::remove_all(base_);
    makeTree(root(), "0.3.6");
    makeTree(tree(), "0.4.0");
  }
  static void makeTree(const fs::path& at, const std::string& version) {
    fs::create_directories(at / "bin");
    std::ofstream(at / "bin/mirkle") << "mirkle " << version;
    std::ofstream(at / kReleaseMarker)
        << "mirkle-release 1\nversion " << version << "\nplatform linux-amd64\nbin/\nbin/mirkle\n";
  }
  fs::path root() const { return base_ / "apps/mirkle"; }
  fs::path tree() const { return base_ / "apps/mirkle.update-new/mirkle-0.4.0-linux-amd64"; }
  fs::path old() const { return base_ / "apps/mirkle.update-old"; }
  fs::path journal() const { return base_ / "apps/mirkle.update-journal"; }

  // The program the next start runs, by what its tree holds.
  std::string programAt(const fs::path& at) const {
    absl::StatusOr<std::string> bytes = readFile(at / "bin/mirkle", 64);
    return bytes.ok() ? *bytes : "none";
  }
  std::string versionAtRoot() const {
    return programAt(root()) == "mirkle 0.4.0" ? "0.4.0" : "0.3.6";
  }
  // Nothing but the trees the user should have: `root` and, while unconfirmed, the old one.
  // `staging`: the unpacked release may still lie beside them (the next update clears it).
  void expectOnly(bool oldKept, bool staging = false) const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(base_ / "apps")) {
      names.insert(e.path().filename().string());
    }
    if (staging) names.erase("mirkle.update-new");
    std::set<std::string> want = {"mirkle"};
    if (oldKept) want.insert({"mirkle.update-old", "mirkle.update-journal"});
    EXPECT_EQ(names, want);
  }

  fs::path base_;
};

TEST_F(TreeSwapTest, TheOldTreeGoesOnlyOnceTheNewOneIsUp) {
  ASSERT_TRUE(swapInTree(root(), tree(), "0.4.0").ok());
  fs::remove_all(root().string() + ".update-new");  // the updater's own clean-up
  EXPECT_EQ(programAt(root()), "mirkle 0.4.0");
  EXPECT_EQ(programAt(old()), "mirkle 0.3.6");
  expectOnly(/*oldKept=*/true);
  // The new program's first start, then its word that it is up.
  EXPECT_EQ(settleTreeSwap(root(), "0.4.0"), SettledSwap::Nothing);
  expectOnly(/*oldKept=*/true);
  confirmTreeSwap(root(), "0.4.0");
  expectOnly(/*oldKept=*/false);
  EXPECT_EQ(settleTreeSwap(root(), "0.4.0"), SettledSwap::Nothing);
}

TEST_F(TreeSwapTest, ANewVersionThatNeverComesUpIsRolledBack) {
  ASSERT_TRUE(swapInTree(root(), tree(), "0.4.0").ok());
  fs::remove_all(root().string() + ".update-new");
  EXPECT_EQ(settleTreeSwap(root(), "0.4.0"), SettledSwap::Nothing);  // starts, then dies
  EXPECT_EQ(settleTreeSwap(root(), "0.4.0"), SettledSwap::RolledBack);
  EXPECT_EQ(programAt(root()), "mirkle 0.3.6");
  expectOnly(/*oldKept=*/false);
}

// A step that fails undoes the earlier ones: the installed tree is whole, nothing is left.
TEST_F(TreeSwapTest, AFailureAtAnyStepLeavesTheOldTree) {
  for (int failAt = 0; failAt <= 4; ++failAt) {
    SCOPED_TRACE("failing step " + std::to_string(failAt));
    reset();
    const absl::Status st = swapInTree(root(), tree(), "0.4.0", [&](int step) {
      return step == failAt ? absl::UnavailableError("injected") : absl::OkStatus();
    });
    EXPECT_FALSE(st.ok());
    fs::remove_all(root().string() + ".update-new");
    EXPECT_EQ(programAt(root()), "mirkle 0.3.6");
    expectOnly(/*oldKept=*/false);
  }
}

// Killed at any step, the next start (of whichever program the root holds) finds a tree that
// starts; an old tree kept is gone once the new one says it is up.
TEST_F(TreeSwapTest, AKillAtAnyStepLeavesAProgramThatStarts) {
  for (int killAt = 0; killAt <= 5; ++killAt) {
    SCOPED_TRACE("killed before step " + std::to_string(killAt));
    reset();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const absl::Status st = swapInTree(root(), tree(), "0.4.0", [&](int step) {
        if (step == killAt) ::raise(SIGKILL);
        return absl::OkStatus();
      });
      if (killAt == 5) ::raise(SIGKILL);  // after the last step, before the clean-up
      ::_exit(st.ok() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    const std::string next = versionAtRoot();
    EXPECT_NE(settleTreeSwap(root(), next), SettledSwap::RolledBack);
    EXPECT_EQ(programAt(root()), "mirkle " + next);
    confirmTreeSwap(root(), next);
    EXPECT_EQ(programAt(root()), "mirkle " + next);
    // Killed before the journal was written, nothing but the unpacked release was made.
    expectOnly(/*oldKept=*/false, /*staging=*/killAt <= 1);
  }
}

}  // namespace
}  // namespace mirkle

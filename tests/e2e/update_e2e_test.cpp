// mirkle's own update on the real window: a check asked for from the menu finds a newer
// version on a local release server, installs it into the tree the release tarball made and
// offers the restart; any other installation is only told where to get it.

#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app_info.h"
#include "app/settings_ops.h"
#include "app/update_ops.h"
#include "data/local_http_server.h"
#include "locales/apperr.h"
#include "locales/catalog_gen.h"
#include "platform/atomic_file.h"
#include "support/release_tarball.h"
#include "update/release_signature.h"
#include "update/release_tree.h"
#include "update/tree_swap.h"
#include "window_test.h"

extern char** environ;

namespace mirkle {
namespace {

namespace fs = std::filesystem;

std::string base64(const unsigned char* bytes, size_t n) {
  std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, n, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// The release's program: it passes the self-check the updater runs before the swap.
constexpr char kNewProgram[] =
    "#!/bin/sh\n[ \"$1\" = --self-check ] && echo 'mirkle-self-check 9.0.0'\n";

class UpdateE2ETest : public test_support::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_GE(sodium_init(), 0);
    crypto_sign_keypair(publicKey_, secretKey_);
    // The installed tree, as the release tarball made it, and the release: a tarball with one
    // top folder and its marker.
    install_ = root_ / "home/mirkle";
    fs::create_directories(install_ / "bin");
    std::ofstream(install_ / "bin/mirkle") << "old";
    std::ofstream(install_ / kReleaseMarker)
        << "mirkle-release 1\nversion 0.3.6\nplatform linux-amd64\nbin/\nbin/mirkle\n";
    release(kNewProgram);
    srv_.server().Get("/release/update-linux-amd64.json",
                      [this](const httplib::Request&, httplib::Response& res) {
                        res.set_content(manifest_, "application/json");
                      });
    srv_.server().Get("/mirkle.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(served_.empty() ? archive_ : served_, "application/gzip");
    });
  }

  // The release the server offers: a tarball with one top folder, `program` and its marker,
  // and the signed statement of it.
  void release(const std::string& program) {
    const std::string top = "mirkle-9.0.0-linux-amd64/";
    archive_ = test_support::tarGz({
        {.path = top, .type = AE_IFDIR, .mode = 0755},
        {.path = top + "bin/", .type = AE_IFDIR, .mode = 0755},
        {.path = top + "bin/mirkle", .body = program, .mode = 0755},
        {.path = top + kReleaseMarker,
         .body = "mirkle-release 1\nversion 9.0.0\nplatform linux-amd64\nbin/\nbin/mirkle\n"},
    });
    const std::string statement = nlohmann::json{
        {"app", "mirkle"},
        {"version", "v9.0.0"},
        {"platform", "linux-amd64"},
        {"url", srv_.base() + "/mirkle.tar.gz"},
        {"page", srv_.base() + "/download"},
        {"size", archive_.size()},
        {"sha256", sha256Hex(archive_)},
        {"notes", "Faster stats."}}.dump();
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(statement.data()),
                         statement.size(), secretKey_);
    manifest_ =
        nlohmann::json{{"statement", statement}, {"signature", base64(sig, sizeof sig)}}.dump();
  }

  // `releaseTree`: the installed copy is the tarball's own folder; else another installation.
  void configure(bool releaseTree) {
    if (!releaseTree) fs::remove(install_ / kReleaseMarker);
    UpdaterConfig& c = state().update.config;
    c.server = srv_.base();
    c.publicKey = base64(publicKey_, sizeof publicKey_);
    c.installRoot = install_;
    c.workDir = root_ / "work";
    c.statePath = root_ / "updateState.json";
    c.plainHttp = true;  // the local release server
  }

  void checkUntilAvailable() {
    startAppUpdateCheck(state(), /*userAsked=*/true);
    ASSERT_TRUE(turnUntil([&] { return state().update.phase == UpdatePhase::Available; }))
        << state().update.failure;
    settle();
  }

  unsigned char publicKey_[crypto_sign_PUBLICKEYBYTES]{};
  unsigned char secretKey_[crypto_sign_SECRETKEYBYTES]{};
  fs::path install_;
  std::string archive_;
  std::string manifest_;
  std::string served_;  // what the server sends for the archive when it is not the release
  testing::LocalHttpServer srv_;
};

TEST_F(UpdateE2ETest, ANewerVersionIsInstalledAndTheRestartOffered) {
  start();
  configure(/*releaseTree=*/true);
  checkUntilAvailable();
  screenshotsInEveryLook("update_available");
  click("button:" + msg::UpdateInstall());
  ASSERT_TRUE(turnUntil([&] { return state().update.phase == UpdatePhase::Installed; }))
      << state().update.failure;
  settle();
  screenshot("update_installed");
  EXPECT_EQ(*readFile(install_ / "bin/mirkle", 256), kNewProgram);
  click("button:" + msg::UpdateLater());
  EXPECT_FALSE(state().update.dialogOpen);
  EXPECT_FALSE(state().update.restart);
  // A later check, asked or not, offers the restart again rather than the same version.
  startAppUpdateCheck(state(), /*userAsked=*/true);
  moveTo({500, 500});  // any event brings the next frame
  settle();
  EXPECT_EQ(state().update.phase, UpdatePhase::Installed);
  EXPECT_TRUE(ui::findItem("button:" + msg::UpdateRestart()).has_value());
}

TEST_F(UpdateE2ETest, ARefusedUpdateSaysWhyAndKeepsTheInstalledCopy) {
  start();
  configure(/*releaseTree=*/true);
  // The server sends other bytes than the signed release.
  served_ = archive_;
  served_[served_.size() / 2] ^= 0x55;
  checkUntilAvailable();
  click("button:" + msg::UpdateInstall());
  ASSERT_TRUE(turnUntil([&] { return state().update.phase == UpdatePhase::Failed; }));
  settle();
  // The reason follows the interface language (screenshots in each).
  screenshotsInEveryLook("update_refused");
  EXPECT_EQ(locales::localizedErrorInfo(state().update.failure)->key, "errUpdateArchiveHash");
  EXPECT_EQ(*readFile(install_ / "bin/mirkle", 64), "old");
  click("button:" + msg::UpdateClose());
  EXPECT_FALSE(state().update.dialogOpen);
}

// A signed release whose program does not start on this system (a library missing) is not
// put in place: nothing could roll it back once it had taken the tree.
TEST_F(UpdateE2ETest, AReleaseThatDoesNotStartHereIsNotInstalled) {
  release("#!/bin/sh\necho 'error while loading shared libraries: libicuuc.so.72' >&2\nexit 127\n");
  start();
  configure(/*releaseTree=*/true);
  checkUntilAvailable();
  click("button:" + msg::UpdateInstall());
  ASSERT_TRUE(turnUntil([&] { return state().update.phase == UpdatePhase::Failed; }));
  settle();
  screenshot("update_does_not_start");
  EXPECT_EQ(locales::localizedErrorInfo(state().update.failure)->key, "errUpdateSelfCheck");
  EXPECT_EQ(*readFile(install_ / "bin/mirkle", 64), "old");
  EXPECT_FALSE(fs::exists(fs::path(install_).concat(".update-new")));
}

TEST_F(UpdateE2ETest, AnotherInstallationIsOnlyToldWhereToGetIt) {
  start();
  configure(/*releaseTree=*/false);
  checkUntilAvailable();
  screenshot("update_system");
  EXPECT_TRUE(ui::findItem("button:" + msg::UpdateOpenPage()).has_value());
  EXPECT_FALSE(ui::findItem("button:" + msg::UpdateInstall()).has_value());
  pressKey(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(state().update.dialogOpen);
  EXPECT_EQ(*readFile(install_ / "bin/mirkle", 64), "old");
}

// A build without a release server is updated by whatever installed it: asked for updates, it
// says so, with no failure.
TEST_F(UpdateE2ETest, ABuildWithoutAReleaseServerSaysWhereItsUpdatesComeFrom) {
  start();
  ASSERT_TRUE(state().update.config.publicKey.empty());
  startAppUpdateCheck(state(), /*userAsked=*/true);
  settle();
  EXPECT_EQ(state().update.phase, UpdatePhase::Elsewhere);
  EXPECT_TRUE(state().update.failure.ok());
  EXPECT_TRUE(state().update.dialogOpen);
  screenshotsInEveryLook("update_elsewhere");
  startAppUpdateCheck(state(), /*userAsked=*/true);
  settle();
  click("button:" + msg::UpdateClose());
  EXPECT_FALSE(state().update.dialogOpen);
}

// The program itself at the start of an update: a copy of mirkle as the new version of a tree
// the updater swapped in, over an old version that is a script noting that it ran.
class UpdateStartE2ETest : public test_support::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) return;
    apps_ = root_ / "apps";
    writeTree(apps_ / "mirkle", "0.0.1", "#!/bin/sh\necho ran > '" + ran().string() + "'\n");
    const fs::path staged = apps_ / "mirkle.update-new/mirkle-new";
    writeTree(staged, kAppVersion, "");
    fs::copy_file(MIRKLE_BINARY, staged / "bin/mirkle", fs::copy_options::overwrite_existing);
    ASSERT_TRUE(swapInTree(apps_ / "mirkle", staged, kAppVersion).ok());
  }
  static void writeTree(const fs::path& at, const std::string& version,
                        const std::string& program) {
    fs::create_directories(at / "bin");
    std::ofstream(at / "bin/mirkle") << program;
    fs::permissions(at / "bin/mirkle", static_cast<fs::perms>(0755));
    std::ofstream(at / kReleaseMarker)
        << "mirkle-release 1\nversion " << version << "\nplatform linux-amd64\nbin/\nbin/mirkle\n";
  }
  fs::path ran() const { return root_ / "old-version-ran"; }

  // Starts the tree's program as a user would and waits (a minute at most) for it to end, the
  // window's loop turning meanwhile; its exit code, or -1 when it kept running (it is ended).
  int launch() {
    const std::string program = (apps_ / "mirkle/bin/mirkle").string();
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -2;
    int status = 0;
    for (int i = 0; i < 1200; ++i) {
      const pid_t got = waitpid(pid, &status, WNOHANG);
      if (got == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
      if (m_) {
        desktop().turn(absl::Milliseconds(50));
      } else {
        absl::SleepFor(absl::Milliseconds(50));
      }
    }
    ::kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  std::set<std::string> besideRoot() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(apps_)) names.insert(e.path().filename().string());
    return names;
  }

  fs::path apps_;
};

// The new version's first start died before it said it was up: the next start of the program
// at the root puts the old version back and starts that one in its place.
TEST_F(UpdateStartE2ETest, AStartAfterAFirstStartThatDiedStartsTheOldVersion) {
  EXPECT_EQ(settleTreeSwap(apps_ / "mirkle", kAppVersion), SettledSwap::Nothing);  // the first
  EXPECT_EQ(launch(), 0);
  EXPECT_TRUE(fs::exists(ran())) << "the old version did not run";
  EXPECT_EQ(readReleaseMarker(apps_ / "mirkle")->version, "0.0.1");
  EXPECT_EQ(besideRoot(), std::set<std::string>{"mirkle"});
}

// A start while the instance runs only hands over: it settles nothing, so the swap waits for
// the instance's own next start, exactly as it was.
TEST_F(UpdateStartE2ETest, AStartThatHandsOverLeavesTheSwapAsItWas) {
  start();
  desktop().window().hide();
  settle();
  const std::set<std::string> before = besideRoot();
  const std::string journal = *readFile(apps_ / "mirkle.update-journal");
  EXPECT_EQ(launch(), 0);
  EXPECT_TRUE(desktop().window().visible());
  EXPECT_EQ(besideRoot(), before);
  EXPECT_EQ(*readFile(apps_ / "mirkle.update-journal"), journal);
  EXPECT_EQ(readReleaseMarker(apps_ / "mirkle")->version, std::string(kAppVersion));
  EXPECT_FALSE(fs::exists(ran()));
}

}  // namespace
}  // namespace mirkle

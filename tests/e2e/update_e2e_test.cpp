// mirkle's own update on the real window: a check asked for from the menu finds a newer
// version on a local release server, installs it into the user's tree and offers the restart;
// a system installation is only told where to get it.

#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/settings_ops.h"
#include "app/update_ops.h"
#include "data/local_http_server.h"
#include "locales/apperr.h"
#include "locales/catalog_gen.h"
#include "platform/atomic_file.h"
#include "platform/run_program.h"
#include "window_test.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

std::string base64(const unsigned char* bytes, size_t n) {
  std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, n, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

class UpdateE2ETest : public test_support::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_GE(sodium_init(), 0);
    crypto_sign_keypair(publicKey_, secretKey_);
    // The installed tree and the release, a tarball with one top folder.
    install_ = root_ / "home/mirkle";
    fs::create_directories(install_ / "bin");
    std::ofstream(install_ / "bin/mirkle") << "old";
    const fs::path release = root_ / "release/mirkle-9.0.0-linux-amd64";
    fs::create_directories(release / "bin");
    std::ofstream(release / "bin/mirkle") << "new";
    const fs::path tarball = root_ / "release.tar.gz";
    auto tar = platform::runProgram(
        "/bin/tar",
        {"-czf", tarball.string(), "-C", (root_ / "release").string(), "mirkle-9.0.0-linux-amd64"},
        {.timeLimit = absl::Minutes(1)});
    ASSERT_TRUE(tar.ok() && tar->exitCode == 0);
    const std::string archive = *readFile(tarball, size_t{1} << 20);
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(archive.data()),
                         archive.size(), secretKey_);
    const std::string manifest = nlohmann::json{
        {"version", "v9.0.0"},
        {"url", srv_.base() + "/mirkle.tar.gz"},
        {"size", archive.size()},
        {"signature", base64(sig, sizeof sig)},
        {"notes", "Faster stats."}}.dump();
    srv_.server().Get("/release/update-linux-amd64.json",
                      [manifest](const httplib::Request&, httplib::Response& res) {
                        res.set_content(manifest, "application/json");
                      });
    srv_.server().Get("/mirkle.tar.gz", [archive](const httplib::Request&, httplib::Response& res) {
      res.set_content(archive, "application/gzip");
    });
  }

  void configure(bool userTree) {
    updaterConfig& c = state().update.config;
    c.server = srv_.base();
    c.publicKey = base64(publicKey_, sizeof publicKey_);
    c.installRoot = install_;
    c.userTree = userTree;
    c.workDir = root_ / "work";
  }

  void checkUntilAvailable() {
    startUpdateCheck(state(), /*userAsked=*/true);
    ASSERT_TRUE(turnUntil([&] { return state().update.phase == updatePhase::Available; }))
        << state().update.failure;
    settle();
  }

  unsigned char publicKey_[crypto_sign_PUBLICKEYBYTES]{};
  unsigned char secretKey_[crypto_sign_SECRETKEYBYTES]{};
  fs::path install_;
  testing::LocalHttpServer srv_;
};

TEST_F(UpdateE2ETest, ANewerVersionIsInstalledAndTheRestartOffered) {
  start();
  configure(/*userTree=*/true);
  checkUntilAvailable();
  screenshotsInEveryLook("update_available");
  click("button:" + msg::UpdateInstall());
  ASSERT_TRUE(turnUntil([&] { return state().update.phase == updatePhase::Installed; }))
      << state().update.failure;
  settle();
  screenshot("update_installed");
  EXPECT_EQ(*readFile(install_ / "bin/mirkle", 64), "new");
  click("button:" + msg::UpdateLater());
  EXPECT_FALSE(state().update.dialogOpen);
  EXPECT_FALSE(state().update.restart);
  // A later check, asked or not, offers the restart again rather than the same version.
  startUpdateCheck(state(), /*userAsked=*/true);
  moveTo({500, 500});  // any event brings the next frame
  settle();
  EXPECT_EQ(state().update.phase, updatePhase::Installed);
  EXPECT_TRUE(ui::findItem("button:" + msg::UpdateRestart()).has_value());
}

TEST_F(UpdateE2ETest, ARefusedUpdateSaysWhyAndKeepsTheInstalledCopy) {
  start();
  configure(/*userTree=*/true);
  // The build holds another key than the one that signed the release.
  unsigned char unusedSecret[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(publicKey_, unusedSecret);
  state().update.config.publicKey = base64(publicKey_, sizeof publicKey_);
  checkUntilAvailable();
  click("button:" + msg::UpdateInstall());
  ASSERT_TRUE(turnUntil([&] { return state().update.phase == updatePhase::Failed; }));
  settle();
  // The reason follows the interface language (screenshots in each).
  screenshotsInEveryLook("update_refused");
  EXPECT_EQ(locales::localizedErrorInfo(state().update.failure)->key, "errUpdateSignatureFails");
  EXPECT_EQ(*readFile(install_ / "bin/mirkle", 64), "old");
  click("button:" + msg::UpdateClose());
  EXPECT_FALSE(state().update.dialogOpen);
}

TEST_F(UpdateE2ETest, ASystemInstallationIsOnlyToldWhereToGetIt) {
  start();
  configure(/*userTree=*/false);
  checkUntilAvailable();
  screenshot("update_system");
  EXPECT_TRUE(ui::findItem("button:" + msg::UpdateOpenPage()).has_value());
  EXPECT_FALSE(ui::findItem("button:" + msg::UpdateInstall()).has_value());
  pressKey(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(state().update.dialogOpen);
  EXPECT_EQ(*readFile(install_ / "bin/mirkle", 64), "old");
}

}  // namespace
}  // namespace mirkle

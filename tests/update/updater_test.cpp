// The updater over a fake transport: a release served from memory, signed in the test with a
// key made for it.

#include "update/updater.h"

#include <sodium.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "locales/apperr.h"
#include "platform/atomic_file.h"
#include "platform/run_program.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

constexpr char kServer[] = "https://releases.test";

HttpResponse answer(int status, int64_t length = -1) {
  HttpResponse r;
  r.status = status;
  r.contentLength = length;
  return r;
}

// Answers GETs from a table of bodies; anything else is a 404.
class FakeHttp final : public HttpClient {
 public:
  std::map<std::string, std::string> bodies;
  std::set<std::string> asked;

  absl::StatusOr<HttpResponse> head(const std::string&, absl::Duration, std::stop_token) override {
    return answer(405);
  }
  absl::StatusOr<HttpResponse> getToFile(const std::string& url, const fs::path& path,
                                         absl::Duration, int64_t, const HttpProgress& progress,
                                         std::stop_token stop) override {
    asked.insert(url);
    auto it = bodies.find(url);
    if (it == bodies.end()) return answer(404);
    const auto total = static_cast<int64_t>(it->second.size());
    if (progress) progress(0, total);
    std::ofstream out(path, std::ios::binary);
    // In pieces, so that a stop in the progress callback cuts the body as a transfer would.
    constexpr size_t kPiece = 64 << 10;
    for (size_t at = 0; at < it->second.size(); at += kPiece) {
      if (stop.stop_requested()) return absl::CancelledError("stopped");
      const size_t n = std::min(kPiece, it->second.size() - at);
      out.write(it->second.data() + at, static_cast<std::streamsize>(n));
      if (progress) progress(static_cast<int64_t>(at + n), total);
    }
    return answer(200, total);
  }
};

std::string base64(const unsigned char* bytes, size_t n) {
  std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, n, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::set<std::string> filesUnder(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).string());
  }
  return out;
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    crypto_sign_keypair(publicKey_, secretKey_);
    root_ = fs::path(::testing::TempDir()) /
            ("updater_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    // The installed tree, as the release tarball unpacks it in a home folder.
    install_ = root_ / "home/mirkle";
    writeTree(install_, {"bin/mirkle", "bin/mirkle-trim", "share/old-only.txt"}, "old");
    config_ = {.server = kServer,
               .publicKey = base64(publicKey_, sizeof publicKey_),
               .runningVersion = "0.3.6",
               .installRoot = install_,
               .userTree = true,
               .workDir = root_ / "work"};
    // The release: a tarball with one top folder, as CPack makes it.
    archive_ = tarballOf({"bin/mirkle", "bin/mirkle-logscan", "share/new-only.txt"});
    http_.bodies[kArchiveUrl] = archive_;
  }

  // A release tarball with one top folder, as CPack makes it, holding `files`.
  std::string tarballOf(const std::vector<std::string>& files) {
    const fs::path release = root_ / "release";
    fs::remove_all(release);
    writeTree(release / "mirkle-0.4.0-linux-amd64", files, "new");
    const fs::path tarball = root_ / "release.tar.gz";
    auto tar = platform::runProgram(
        "/bin/tar", {"-czf", tarball.string(), "-C", release.string(), "mirkle-0.4.0-linux-amd64"},
        {.timeLimit = absl::Minutes(1)});
    EXPECT_TRUE(tar.ok() && tar->exitCode == 0);
    return *readFile(tarball, size_t{64} << 20);
  }
  void TearDown() override { fs::remove_all(root_); }

  static void writeTree(const fs::path& root, const std::vector<std::string>& files,
                        const std::string& body) {
    for (const std::string& f : files) {
      fs::create_directories((root / f).parent_path());
      std::ofstream(root / f) << body << " " << f;
    }
  }

  std::string sign(const std::string& body) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(body.data()),
                         body.size(), secretKey_);
    return base64(sig, sizeof sig);
  }

  // Serves a manifest offering `version` with the archive's signature and size, changed by
  // `edit`.
  void serveManifest(const std::string& version,
                     const std::function<void(nlohmann::json&)>& edit = nullptr) {
    nlohmann::json m = {{"version", version},
                        {"url", kArchiveUrl},
                        {"size", archive_.size()},
                        {"signature", sign(archive_)},
                        {"notes", "Faster stats."}};
    if (edit) edit(m);
    http_.bodies[std::string(kServer) + kManifestPath] = m.dump();
  }

  absl::Status checkAndInstall() {
    absl::StatusOr<updateCheck> check = checkForUpdate(http_, config_);
    if (!check.ok()) return check.status();
    return installUpdate(http_, config_, check->manifest, nullptr);
  }

  void expectOldTreeWhole() {
    EXPECT_EQ(filesUnder(install_),
              (std::set<std::string>{"bin/mirkle", "bin/mirkle-trim", "share/old-only.txt"}));
    EXPECT_FALSE(fs::exists(fs::path(install_).concat(".update-new")));
    EXPECT_FALSE(fs::exists(fs::path(install_).concat(".update-old")));
  }

  static constexpr char kArchiveUrl[] = "https://releases.test/mirkle-0.4.0-linux-amd64.tar.gz";
  unsigned char publicKey_[crypto_sign_PUBLICKEYBYTES]{};
  unsigned char secretKey_[crypto_sign_SECRETKEYBYTES]{};
  fs::path root_, install_;
  updaterConfig config_;
  std::string archive_;
  FakeHttp http_;
};

TEST_F(UpdaterTest, ANewerVersionReplacesTheTreeWithTheArchivesFiles) {
  serveManifest("v0.4.0");
  absl::StatusOr<updateCheck> check = checkForUpdate(http_, config_);
  ASSERT_TRUE(check.ok()) << check.status();
  EXPECT_TRUE(check->newer);
  int64_t last = -1;
  ASSERT_TRUE(installUpdate(http_, config_, check->manifest, [&](int64_t received, int64_t) {
                last = received;
              }).ok());
  EXPECT_EQ(last, static_cast<int64_t>(archive_.size()));
  // Exactly the archive's files: nothing of the old tree is left among them.
  EXPECT_EQ(filesUnder(install_),
            (std::set<std::string>{"bin/mirkle", "bin/mirkle-logscan", "share/new-only.txt"}));
  EXPECT_FALSE(fs::exists(fs::path(install_).concat(".update-old")));
  EXPECT_FALSE(fs::exists(config_.workDir / "update.tar.gz"));
}

TEST_F(UpdaterTest, UpToDateAndDowngradesInstallNothing) {
  for (const char* version : {"0.3.6", "v0.3.6", "0.3.5", "0.2.99"}) {
    serveManifest(version);
    absl::StatusOr<updateCheck> check = checkForUpdate(http_, config_);
    ASSERT_TRUE(check.ok()) << version;
    EXPECT_FALSE(check->newer) << version;
    EXPECT_FALSE(installUpdate(http_, config_, check->manifest, nullptr).ok()) << version;
  }
  EXPECT_EQ(http_.asked.count(kArchiveUrl), 0u);
  expectOldTreeWhole();
}

TEST_F(UpdaterTest, VersionsCompareNumerically) {
  serveManifest("v0.3.10");
  absl::StatusOr<updateCheck> check = checkForUpdate(http_, config_);
  ASSERT_TRUE(check.ok());
  EXPECT_TRUE(check->newer);
}

TEST_F(UpdaterTest, BadArchivesAndManifestsAreRefusedAndTheTreeStaysWhole) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* says;  // the message the user is shown
  };
  const std::vector<Case> cases = {
      {"a signature of other bytes",
       [&] { serveManifest("0.4.0", [&](auto& m) { m["signature"] = sign("other bytes"); }); },
       "errUpdateSignatureFails"},
      {"another key",
       [&] {
         serveManifest("0.4.0");
         unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
         crypto_sign_keypair(pk, sk);
         config_.publicKey = base64(pk, sizeof pk);
       },
       "errUpdateSignatureFails"},
      {"a truncated archive",
       [&] {
         serveManifest("0.4.0");
         http_.bodies[kArchiveUrl] = archive_.substr(0, archive_.size() / 2);
       },
       "errUpdateArchiveSize"},
      {"a truncated archive signed as it is, without a size",
       [&] {
         const std::string cut = archive_.substr(0, archive_.size() / 2);
         http_.bodies[kArchiveUrl] = cut;
         serveManifest("0.4.0", [&](auto& m) {
           m.erase("size");
           m["signature"] = sign(cut);
         });
       },
       "errUpdateUnpack"},
      {"an archive without the program",
       [&] {
         const std::string other = tarballOf({"share/readme.txt"});
         http_.bodies[kArchiveUrl] = other;
         serveManifest("0.4.0", [&](auto& m) {
           m["size"] = other.size();
           m["signature"] = sign(other);
         });
       },
       "errUpdateNoProgram"},
      {"no signature", [&] { serveManifest("0.4.0", [](auto& m) { m.erase("signature"); }); },
       "errUpdateManifestIncomplete"},
      {"a 2 MiB manifest",
       [&] { serveManifest("0.4.0", [](auto& m) { m["notes"] = std::string(2 << 20, 'x'); }); },
       "errUpdateManifestTooLarge"},
      {"no archive on the server",
       [&] {
         http_.bodies.erase(kArchiveUrl);
         serveManifest("0.4.0");
       },
       "errUpdateArchiveHttp"},
      {"no manifest on the server", [&] {}, "errUpdateManifestHttp"},
      {"not a signature", [&] { serveManifest("0.4.0", [](auto& m) { m["signature"] = "!!"; }); },
       "errUpdateBadSignature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http_.bodies.clear();
    http_.bodies[kArchiveUrl] = archive_;
    config_.publicKey = base64(publicKey_, sizeof publicKey_);
    c.arrange();
    const absl::Status st = checkAndInstall();
    EXPECT_FALSE(st.ok());
    const std::optional<locales::LocalizedErrorInfo> shown = locales::localizedErrorInfo(st);
    ASSERT_TRUE(shown.has_value()) << st;
    EXPECT_EQ(shown->key, c.says) << st;
    expectOldTreeWhole();
    EXPECT_FALSE(fs::exists(config_.workDir / "update.tar.gz"));
  }
}

TEST_F(UpdaterTest, ASystemInstallationIsToldAndNothingIsWritten) {
  serveManifest("0.4.0");
  config_.userTree = false;
  absl::StatusOr<updateCheck> check = checkForUpdate(http_, config_);
  ASSERT_TRUE(check.ok());
  EXPECT_TRUE(check->newer);
  const absl::Status st = installUpdate(http_, config_, check->manifest, nullptr);
  EXPECT_EQ(st.code(), absl::StatusCode::kFailedPrecondition);
  const std::optional<locales::LocalizedErrorInfo> shown = locales::localizedErrorInfo(st);
  ASSERT_TRUE(shown.has_value()) << st;
  EXPECT_EQ(shown->key, "errUpdateSystemInstall");
  EXPECT_EQ(std::get<std::string>(shown->args.at("version")), "0.4.0");
  EXPECT_EQ(http_.asked.count(kArchiveUrl), 0u);
  expectOldTreeWhole();
}

TEST_F(UpdaterTest, ABuildWithoutAKeyDoesNotCheck) {
  serveManifest("0.4.0");
  config_.publicKey.clear();
  EXPECT_EQ(checkForUpdate(http_, config_).status().code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_TRUE(http_.asked.empty());
}

TEST(InstallationOf, SystemPrefixesAreNotTheUsers) {
  EXPECT_FALSE(installationOf("/usr/bin/mirkle").userTree);
  EXPECT_EQ(installationOf("/usr/bin/mirkle").root, fs::path("/usr"));
  EXPECT_FALSE(installationOf("/opt/mirkle/bin/mirkle").userTree);
  const fs::path home = fs::path(::testing::TempDir()) / ("inst_" + std::to_string(::getpid()));
  fs::create_directories(home / "mirkle/bin");
  const installation mine = installationOf(home / "mirkle/bin/mirkle");
  EXPECT_TRUE(mine.userTree);
  EXPECT_EQ(mine.root, fs::weakly_canonical(home / "mirkle"));
  fs::remove_all(home);
}

}  // namespace
}  // namespace mirkle

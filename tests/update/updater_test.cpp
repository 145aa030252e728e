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
#include "support/release_tarball.h"
#include "update/release_signature.h"
#include "update/release_tree.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

// The scheme matters, as checkForUpdate() refuses a server that is not https.
constexpr char kServer[] = "https://releases.test";

// The default of -1 stands for a response that states no length.
HttpResponse answer(int status, int64_t length = -1) {
  HttpResponse r;
  r.status = status;
  r.contentLength = length;
  return r;
}

// Answers GETs from a table of bodies; anything else is a 404.
class FakeHttp final : public HttpClient {
 public:
  // Keyed by the full URL. Tests change the table directly to alter or remove what the server
  // offers.
  std::map<std::string, std::string> bodies;
  // The URLs requested through getToFile(), including those answered with 404. Being a set, it
  // tells whether a URL was asked for, not how often.
  std::set<std::string> asked;

  // HEAD is always turned down and not recorded, so the updater has to manage with GET.
  absl::StatusOr<HttpResponse> head(const std::string&, absl::Duration, std::stop_token) override {
    return answer(405);
  }
  // The duration and the size argument are ignored, so an oversized body arrives whole and the
  // code under test has to refuse it.
  absl::StatusOr<HttpResponse> getToFile(const std::string& url, const fs::path& path,
                                         absl::Duration, int64_t, const HttpProgress& progress,
                                         std::stop_token stop) override {
    // Recorded before the lookup, so a request for a missing archive still counts as an attempt to
    // download.
    asked.insert(url);
    auto it = bodies.find(url);
    // A 404 is a successful call with an error status in the response, not a failed absl::Status,
    // and no file is created for it.
    if (it == bodies.end()) return answer(404);
    const auto total = static_cast<int64_t>(it->second.size());
    if (progress) progress(0, total);
    std::ofstream out(path, std::ios::binary);
    // In pieces, so that a stop in the progress callback cuts the body as a transfer would.
    constexpr size_t kPiece = 64 << 10;
    // A body of 100 KiB goes out as 64 and then 36, with progress reported after each piece. An
    // empty body skips the loop and leaves an empty file.
    for (size_t at = 0; at < it->second.size(); at += kPiece) {
      // Looked at before each piece, so a stop leaves the pieces already written in the file, and
      // cleaning up is left to the caller.
      if (stop.stop_requested()) return absl::CancelledError("stopped");
      const size_t n = std::min(kPiece, it->second.size() - at);
      out.write(it->second.data() + at, static_cast<std::streamsize>(n));
      if (progress) progress(static_cast<int64_t>(at + n), total);
    }
    // The stream closes as the function returns, so the file is complete by the time the caller
    // reads it.
    return answer(200, total);
  }
};

std::string base64(const unsigned char* bytes, size_t n) {
  // The reported length counts the closing NUL: a 32-byte key needs 44 characters, so 45 are
  // reserved and the last is cut off again.
  std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, n, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// Lists regular files only, so an empty folder left behind does not show. The root must exist,
// since the iterator throws otherwise.
std::set<std::string> filesUnder(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).string());
  }
  return out;
}

// The marker text a release tarball carries for `version` and its entries.
std::string markerText(const std::string& version, const std::set<std::string>& entries) {
  // Three header lines, then one entry per line in the set's sorted order, and last the marker
  // itself, which callers therefore leave out of `entries`.
  std::string text = "mirkle-release 1\nversion " + version + "\nplatform linux-amd64\n";
  for (const std::string& e : entries) text += e + "\n";
  return text + ".mirkle-release\n";
}

// Every file and folder of `files` (folders end in "/").
std::set<std::string> entriesOf(const std::vector<std::string>& files) {
  // For "share/wine/prefix/user.reg" this adds the file, then "share/wine/prefix/", "share/wine/"
  // and "share/". Paths must be relative: the climb ends at an empty parent, and the parent of "/"
  // is "/" itself, so an absolute path would loop forever.
  std::set<std::string> out;
  for (const std::string& f : files) {
    out.insert(f);
    for (fs::path p = fs::path(f).parent_path(); !p.empty(); p = p.parent_path()) {
      out.insert(p.string() + "/");
    }
  }
  return out;
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    locales::setCurrentLanguage("en");
    crypto_sign_keypair(publicKey_, secretKey_);
    root_ = fs::path(::testing::TempDir()) /
            ("updater_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    // The installed tree, as the release tarball unpacks it in a home folder.
    install_ = root_ / "home/mirkle-0.3.6-linux-amd64";
    writeTree(install_, kOldFiles, "old");
    std::ofstream(install_ / kReleaseMarker) << markerText("0.3.6", entriesOf(kOldFiles));
    config_ = {.server = kServer,
               .publicKey = base64(publicKey_, sizeof publicKey_),
               .runningVersion = "0.3.6",
               .installRoot = install_,
               .workDir = root_ / "work",
               .statePath = root_ / "data/updateState.json",
               .now = [] {
                 return absl::FromCivil(absl::CivilSecond(2027, 1, 4, 3, 0, 0),
                                        absl::UTCTimeZone());
               }};
    fs::create_directories(root_ / "data");
    archive_ = tarballOf("0.4.0", {"bin/mirkle", "bin/mirkle-logscan", "share/new-only.txt"});
    http_.bodies[kArchiveUrl] = archive_;
  }
  void TearDown() override { fs::remove_all(root_); }

  // A program that passes the self-check as `version`, as a release's bin/mirkle does.
  static std::string programOf(const std::string& version) {
    return "#!/bin/sh\n[ \"$1\" = --self-check ] && echo 'mirkle-self-check " + version + "'\n";
  }

  // A release tarball with one top folder, as CPack makes it, holding `files` and the marker of
  // `version`.
  static std::string tarballOf(const std::string& version, const std::vector<std::string>& files,
                               std::vector<test_support::TarMember> extra = {}) {
    const std::string top = "mirkle-" + version + "-linux-amd64/";
    std::vector<test_support::TarMember> members = {{.path = top, .type = AE_IFDIR, .mode = 0755}};
    for (const std::string& e : entriesOf(files)) {
      if (e.ends_with("/")) {
        members.push_back({.path = top + e, .type = AE_IFDIR, .mode = 0755});
      } else {
        members.push_back({.path = top + e,
                           .body = e == "bin/mirkle" ? programOf(version) : "new " + e,
                           .mode = 0755});
      }
    }
    members.push_back(
        {.path = top + kReleaseMarker, .body = markerText(version, entriesOf(files))});
    members.insert(members.end(), extra.begin(), extra.end());
    return test_support::tarGz(members);
  }

  static void writeTree(const fs::path& root, const std::vector<std::string>& files,
                        const std::string& body) {
    // Adds files or overwrites them but removes nothing, so a caller that wants a fresh tree must
    // clear the folder first.
    for (const std::string& f : files) {
      fs::create_directories((root / f).parent_path());
      std::ofstream(root / f) << body << " " << f;
    }
  }

  // Signs the exact bytes given, so the caller must publish the same string it passed here.
  std::string sign(const std::string& body) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(body.data()),
                         body.size(), secretKey_);
    return base64(sig, sizeof sig);
  }

  // Serves a manifest whose signed statement offers `version` with the archive's size and hash,
  // changed by `edit` before it is signed.
  void serveManifest(const std::string& version,
                     const std::function<void(nlohmann::json&)>& edit = nullptr) {
    nlohmann::json said = {{"app", "mirkle"},
                           {"version", version},
                           {"platform", "linux-amd64"},
                           {"url", kArchiveUrl},
                           {"page", kPage},
                           {"size", archive_.size()},
                           {"sha256", sha256Hex(archive_)},
                           {"notes", "Faster stats."},
                           {"date", "2027-01-02T10:00:00Z"}};
    if (edit) edit(said);
    const std::string statement = said.dump();
    serveRaw({{"statement", statement}, {"signature", sign(statement)}});
  }
  void serveRaw(const nlohmann::json& manifest) {
    http_.bodies[std::string(kServer) + kManifestPath] = manifest.dump();
  }

  absl::Status checkAndInstall() {
    absl::StatusOr<UpdateCheck> check = checkForUpdate(http_, config_);
    if (!check.ok()) return check.status();
    return installUpdate(http_, config_, check->manifest, nullptr);
  }

  // Compares the file names, not their contents, and requires that neither the unpacked tree nor a
  // set-aside one is left beside the installation.
  void expectOldTreeWhole() {
    std::set<std::string> want(kOldFiles.begin(), kOldFiles.end());
    want.insert(kReleaseMarker);
    EXPECT_EQ(filesUnder(install_), want);
    // concat() appends to the last name without a separator, so this is a sibling of the installed
    // folder and not a path inside it.
    EXPECT_FALSE(fs::exists(fs::path(install_).concat(".update-new")));
    EXPECT_FALSE(fs::exists(fs::path(install_).concat(".update-old")));
  }

  // Falls back to the plain message when a status has no localized key, so a mismatch in a test
  // still prints something readable.
  static std::string keyOf(const absl::Status& st) {
    const std::optional<locales::LocalizedErrorInfo> shown = locales::localizedErrorInfo(st);
    return shown ? shown->key : std::string(st.message());
  }

  static constexpr char kArchiveUrl[] = "https://releases.test/mirkle-0.4.0-linux-amd64.tar.gz";
  static constexpr char kPage[] = "https://releases.test/download";
  const std::vector<std::string> kOldFiles = {"bin/mirkle", "bin/mirkle-trim",
                                              "share/old-only.txt"};
  unsigned char publicKey_[crypto_sign_PUBLICKEYBYTES]{};
  unsigned char secretKey_[crypto_sign_SECRETKEYBYTES]{};
  fs::path root_, install_;
  UpdaterConfig config_;
  std::string archive_;
  FakeHttp http_;
};

TEST_F(UpdaterTest, ANewerVersionReplacesTheTreeWithTheArchivesFiles) {
  serveManifest("v0.4.0");
  absl::StatusOr<UpdateCheck> check = checkForUpdate(http_, config_);
  ASSERT_TRUE(check.ok()) << check.status();
  EXPECT_TRUE(check->newer);
  EXPECT_TRUE(check->replaceable);
  EXPECT_EQ(check->manifest.page, kPage);
  int64_t last = -1;
  const absl::Status st = installUpdate(http_, config_, check->manifest,
                                        [&](int64_t received, int64_t) { last = received; });
  ASSERT_TRUE(st.ok()) << st;
  EXPECT_EQ(last, static_cast<int64_t>(archive_.size()));
  // Exactly the archive's files: nothing of the old tree is left among them.
  EXPECT_EQ(filesUnder(install_), (std::set<std::string>{"bin/mirkle", "bin/mirkle-logscan",
                                                         "share/new-only.txt", kReleaseMarker}));
  EXPECT_TRUE(isReleaseTree(install_)) << "the new tree can be replaced in its turn";
  // The old tree waits until the new program has started and said so.
  EXPECT_EQ(filesUnder(fs::path(install_).concat(".update-old")).count("share/old-only.txt"), 1u);
  EXPECT_EQ(settleTreeSwap(install_, "0.4.0"), SettledSwap::Nothing);
  confirmTreeSwap(install_, "0.4.0");
  EXPECT_FALSE(fs::exists(fs::path(install_).concat(".update-old")));
  EXPECT_FALSE(fs::exists(fs::path(install_).concat(".update-journal")));
  EXPECT_FALSE(fs::exists(config_.workDir / "update.tar.gz"));
  EXPECT_EQ(*readFile(config_.statePath), "{\n  \"installedVersion\": \"v0.4.0\"\n}\n");
}

// Nothing at or below the running version, nor below one installed before: a replayed old
// manifest offers nothing, and nothing is downloaded for it.
TEST_F(UpdaterTest, OldOrReplayedReleasesAreNeverOffered) {
  for (const char* version : {"0.3.6", "v0.3.6", "0.3.5", "0.2.99"}) {
    serveManifest(version);
    absl::StatusOr<UpdateCheck> check = checkForUpdate(http_, config_);
    ASSERT_TRUE(check.ok()) << version;
    EXPECT_FALSE(check->newer) << version;
    EXPECT_EQ(keyOf(installUpdate(http_, config_, check->manifest, nullptr)), "errUpdateNotNewer");
  }
  // 0.5.0 was installed once; running 0.3.6 again (by hand), 0.4.0 is still a step back.
  ASSERT_TRUE(writeFileAtomic(config_.statePath, R"({"installedVersion":"0.5.0"})").ok());
  serveManifest("0.4.0");
  absl::StatusOr<UpdateCheck> check = checkForUpdate(http_, config_);
  ASSERT_TRUE(check.ok());
  EXPECT_FALSE(check->newer);
  EXPECT_EQ(keyOf(installUpdate(http_, config_, check->manifest, nullptr)), "errUpdateNotNewer");
  EXPECT_EQ(http_.asked.count(kArchiveUrl), 0u);
  expectOldTreeWhole();
}

// A statement saying there is nothing newer is believed only while it is recent: a replayed old
// one cannot hold updates back (a freeze). An offer of a newer version stands whatever its age,
// since installing it is guarded by the version rule anyway.
TEST_F(UpdaterTest, AnOldStatementIsNotTrustedToSayThereIsNoUpdate) {
  struct Case {
    const char* name;
    const char* version;
    std::optional<std::string> date;
    const char* says;  // empty: the check succeeds
  };
  const Case cases[] = {
      {"a day old, nothing newer", "0.3.6", "2027-01-03T03:00:00Z", ""},
      {"13 days old, nothing newer", "0.3.6", "2026-12-22T03:00:00+00:00", ""},
      {"15 days old, nothing newer", "0.3.6", "2026-12-20T03:00:00Z", "errUpdateStatementStale"},
      {"undated, nothing newer", "0.3.6", std::nullopt, "errUpdateStatementStale"},
      {"not a date, nothing newer", "0.3.6", "yesterday", "errUpdateStatementStale"},
      {"a year old, a newer version", "0.4.0", "2026-01-04T03:00:00Z", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serveManifest(c.version, [&](nlohmann::json& m) {
      if (c.date) {
        m["date"] = *c.date;
      } else {
        m.erase("date");
      }
    });
    absl::StatusOr<UpdateCheck> check = checkForUpdate(http_, config_);
    EXPECT_EQ(check.ok() ? "" : keyOf(check.status()), c.says);
  }
}

TEST_F(UpdaterTest, VersionsCompareNumerically) {
  serveManifest("v0.3.10");
  absl::StatusOr<UpdateCheck> check = checkForUpdate(http_, config_);
  ASSERT_TRUE(check.ok());
  EXPECT_TRUE(check->newer);
}

TEST_F(UpdaterTest, BadArchivesAndManifestsAreRefusedAndTheTreeStaysWhole) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* says;  // the message the user is shown
    bool downloads;    // whether the archive is fetched at all before the refusal
  };
  auto serveArchive = [&](const std::string& bytes) {
    archive_ = bytes;
    http_.bodies[kArchiveUrl] = bytes;
  };
  const std::vector<Case> cases = {
      {"a signature of other bytes",
       [&] {
         serveManifest("0.4.0");
         nlohmann::json m =
             nlohmann::json::parse(http_.bodies[std::string(kServer) + kManifestPath]);
         m["signature"] = sign("other bytes");
         serveRaw(m);
       },
       "errUpdateSignatureFails", false},
      {"another key",
       [&] {
         serveManifest("0.4.0");
         unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
         crypto_sign_keypair(pk, sk);
         config_.publicKey = base64(pk, sizeof pk);
       },
       "errUpdateSignatureFails", false},
      {"an old statement relabelled as newer outside the signature",
       [&] {
         serveManifest("0.2.0");
         nlohmann::json m =
             nlohmann::json::parse(http_.bodies[std::string(kServer) + kManifestPath]);
         m["version"] = "99.0.0";
         serveRaw(m);
       },
       "errUpdateNotNewer", false},
      {"a statement edited after signing",
       [&] {
         serveManifest("0.2.0");
         nlohmann::json m =
             nlohmann::json::parse(http_.bodies[std::string(kServer) + kManifestPath]);
         std::string statement = m["statement"];
         statement.replace(statement.find("0.2.0"), 5, "99.0.0");
         m["statement"] = statement;
         serveRaw(m);
       },
       "errUpdateSignatureFails", false},
      {"a truncated archive",
       [&] {
         serveManifest("0.4.0");
         http_.bodies[kArchiveUrl] = archive_.substr(0, archive_.size() / 2);
       },
       "errUpdateArchiveSize", true},
      {"another archive of the signed size",
       [&] {
         serveManifest("0.4.0");
         std::string other = archive_;
         other[other.size() / 2] ^= 0x55;
         http_.bodies[kArchiveUrl] = other;
       },
       "errUpdateArchiveHash", true},
      {"an old archive signed as a new release",
       [&] {
         serveArchive(tarballOf("0.2.0", {"bin/mirkle"}));
         serveManifest("0.4.0");
       },
       "errUpdateTreeVersion", true},
      {"an archive without the program",
       [&] {
         serveArchive(tarballOf("0.4.0", {"share/readme.txt"}));
         serveManifest("0.4.0");
       },
       "errUpdateNoProgram", true},
      {"an archive of the tree's files without their top folder",
       [&] {
         serveArchive(test_support::tarGz(
             {{.path = "bin/", .type = AE_IFDIR, .mode = 0755},
              {.path = "bin/mirkle", .body = "new", .mode = 0755},
              {.path = kReleaseMarker, .body = markerText("0.4.0", entriesOf({"bin/mirkle"}))}}));
         serveManifest("0.4.0");
       },
       "errUpdateArchiveLayout", true},
      {"an archive with a file beside its top folder",
       [&] {
         serveArchive(tarballOf("0.4.0", {"bin/mirkle"}, {{.path = "README", .body = "x"}}));
         serveManifest("0.4.0");
       },
       "errUpdateArchiveLayout", true},
      {"a program that does not start here",
       [&] {
         // The release's layout with a program that fails at once, as one missing a library.
         std::vector<test_support::TarMember> members = {
             {.path = "mirkle-0.4.0-linux-amd64/", .type = AE_IFDIR, .mode = 0755},
             {.path = "mirkle-0.4.0-linux-amd64/bin/", .type = AE_IFDIR, .mode = 0755},
             {.path = "mirkle-0.4.0-linux-amd64/bin/mirkle",
              .body = "#!/bin/sh\necho 'libicuuc.so.72: cannot open shared object file' >&2\nexit "
                      "127\n",
              .mode = 0755},
             {.path = "mirkle-0.4.0-linux-amd64/.mirkle-release",
              .body = markerText("0.4.0", entriesOf({"bin/mirkle"}))}};
         serveArchive(test_support::tarGz(members));
         serveManifest("0.4.0");
       },
       "errUpdateSelfCheck", true},
      {"a program that says it is another version",
       [&] {
         serveArchive(test_support::tarGz(
             {{.path = "mirkle-0.4.0-linux-amd64/", .type = AE_IFDIR, .mode = 0755},
              {.path = "mirkle-0.4.0-linux-amd64/bin/", .type = AE_IFDIR, .mode = 0755},
              {.path = "mirkle-0.4.0-linux-amd64/bin/mirkle",
               .body = programOf("0.3.1"),
               .mode = 0755},
              {.path = "mirkle-0.4.0-linux-amd64/.mirkle-release",
               .body = markerText("0.4.0", entriesOf({"bin/mirkle"}))}}));
         serveManifest("0.4.0");
       },
       "errUpdateSelfCheck", true},
      {"an archive with a member outside its folder",
       [&] {
         serveArchive(tarballOf("0.4.0", {"bin/mirkle"}, {{.path = "../escaped", .body = "x"}}));
         serveManifest("0.4.0");
       },
       "errUpdateArchiveMember", true},
      {"an archive with a link",
       [&] {
         serveArchive(tarballOf(
             "0.4.0", {"bin/mirkle"},
             {{.path = "mirkle-0.4.0-linux-amd64/lib", .type = AE_IFLNK, .link = "/etc"}}));
         serveManifest("0.4.0");
       },
       "errUpdateArchiveMember", true},
      {"another platform",
       [&] { serveManifest("0.4.0", [](auto& m) { m["platform"] = "windows-amd64"; }); },
       "errUpdateOtherPlatform", false},
      {"no hash", [&] { serveManifest("0.4.0", [](auto& m) { m.erase("sha256"); }); },
       "errUpdateManifestIncomplete", false},
      {"no size", [&] { serveManifest("0.4.0", [](auto& m) { m.erase("size"); }); },
       "errUpdateManifestSize", false},
      {"an archive over plain http",
       [&] { serveManifest("0.4.0", [](auto& m) { m["url"] = "http://releases.test/a.tar.gz"; }); },
       "errUpdateNotHttps", false},
      {"no signature",
       [&] {
         serveRaw({{"statement", "{}"}});
       },
       "errUpdateManifestIncomplete", false},
      {"a 2 MiB manifest",
       [&] { serveManifest("0.4.0", [](auto& m) { m["notes"] = std::string(2 << 20, 'x'); }); },
       "errUpdateManifestTooLarge", false},
      {"no archive on the server",
       [&] {
         serveManifest("0.4.0");
         http_.bodies.erase(kArchiveUrl);
       },
       "errUpdateArchiveHttp", true},
      {"no manifest on the server", [&] {}, "errUpdateManifestHttp", false},
      {"not a signature",
       [&] {
         serveRaw({{"statement", "{}"}, {"signature", "!!"}});
       },
       "errUpdateBadSignature", false},
  };
  const std::string good = archive_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http_.bodies.clear();
    http_.asked.clear();
    archive_ = good;
    http_.bodies[kArchiveUrl] = archive_;
    config_.publicKey = base64(publicKey_, sizeof publicKey_);
    c.arrange();
    const absl::Status st = checkAndInstall();
    EXPECT_FALSE(st.ok());
    EXPECT_EQ(keyOf(st), c.says) << st;
    EXPECT_EQ(http_.asked.count(kArchiveUrl), c.downloads ? 1u : 0u);
    expectOldTreeWhole();
    EXPECT_FALSE(fs::exists(config_.workDir / "update.tar.gz"));
    EXPECT_FALSE(fs::exists(root_ / "home/escaped"));
    EXPECT_FALSE(fs::exists(config_.statePath));
  }
}

// Only a tree the tarball made, holding nothing else, is ever replaced: a shared prefix such as
// ~/.local, a build folder or a checkout is told where to download, and nothing is written.
TEST_F(UpdaterTest, OtherInstallationsAreToldAndNothingIsWritten) {
  serveManifest("0.4.0");
  const fs::path local = root_ / "home/.local";
  struct Case {
    const char* name;
    fs::path root;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"cmake --install into ~/.local", local,
       [&] {
         writeTree(local, {"bin/mirkle", "bin/other-tool", "share/wine/prefix/user.reg"}, "x");
       }},
      {"the tarball unpacked into ~/.local, beside another program", local,
       [&] {
         fs::remove_all(local);
         writeTree(local, {"bin/mirkle", "bin/other-tool"}, "x");
         std::ofstream(local / kReleaseMarker) << markerText("0.3.6", entriesOf({"bin/mirkle"}));
       }},
      {"a build folder in a checkout", root_ / "src/mirkle",
       [&] {
         writeTree(root_ / "src/mirkle", {"build/mirkle", ".git/HEAD", "src/main.cpp"}, "x");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    config_.installRoot = c.root;
    const std::set<std::string> before = filesUnder(c.root);
    absl::StatusOr<UpdateCheck> check = checkForUpdate(http_, config_);
    ASSERT_TRUE(check.ok()) << check.status();
    EXPECT_TRUE(check->newer);
    EXPECT_FALSE(check->replaceable);
    const absl::Status st = installUpdate(http_, config_, check->manifest, nullptr);
    EXPECT_EQ(keyOf(st), "errUpdateSystemInstall");
    const std::optional<locales::LocalizedErrorInfo> shown = locales::localizedErrorInfo(st);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(std::get<std::string>(shown->args.at("page")), kPage);
    EXPECT_EQ(filesUnder(c.root), before);
    EXPECT_FALSE(fs::exists(fs::path(c.root).concat(".update-new")));
  }
  EXPECT_EQ(http_.asked.count(kArchiveUrl), 0u);
}

TEST_F(UpdaterTest, ReleaseServerMustBeHttpsAndABuildWithoutAKeyDoesNotCheck) {
  serveManifest("0.4.0");
  config_.server = "http://releases.test";
  EXPECT_EQ(keyOf(checkForUpdate(http_, config_).status()), "errUpdateNotHttps");
  // The good server is put back first, so that the empty key is the only reason left for the next
  // refusal.
  config_.server = kServer;
  config_.publicKey.clear();
  EXPECT_EQ(checkForUpdate(http_, config_).status().code(), absl::StatusCode::kFailedPrecondition);
  // Both refusals have to come before any request, so not even the manifest was asked for.
  EXPECT_TRUE(http_.asked.empty());
}

TEST(InstallRootOf, IsThePrefixOfTheBinFolder) {
  // Takes off the program's name and then its "bin" folder. The second path need not exist, as the
  // answer follows from the text of the path.
  EXPECT_EQ(installRootOf("/usr/bin/mirkle"), fs::path("/usr"));
  EXPECT_EQ(installRootOf("/home/a/mirkle-0.4.0-linux-amd64/bin/mirkle"),
            fs::path("/home/a/mirkle-0.4.0-linux-amd64"));
}

}  // namespace
}  // namespace mirkle

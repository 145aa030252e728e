#include "update/archive_unpack.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "locales/catalog.h"
#include "support/release_tarball.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;
using test_support::tarGz;
using test_support::TarMember;

class UnpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    locales::setCurrentLanguage("en");
    // The process id keeps test processes that run at the same time out of each other's folders.
    root_ = fs::path(::testing::TempDir()) / ("unpack_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(into());
  }
  void TearDown() override { fs::remove_all(root_); }
  // One level below root_, so a member named "../escaped" would land in root_, where the test can
  // find it and TearDown() removes it.
  fs::path into() const { return root_ / "staging"; }

  // Every path under root_, relative to it.
  std::vector<std::string> everything() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root_)) {
      out.push_back(fs::relative(e.path(), root_).string());
    }
    // Directory iteration has no fixed order, so the list is sorted before it is compared.
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path root_;
};

TEST_F(UnpackTest, FoldersAndFilesLandWithTheirExecutableBit) {
  // Mode 04755 is 0755 plus the set-user-id bit, so one member tests both the bit to keep and the
  // bit to drop. The leading "./" must lead to the same folder as the plain paths.
  const std::string bytes = tarGz({
      {.path = "mirkle-0.4.0/", .type = AE_IFDIR, .mode = 0755},
      {.path = "mirkle-0.4.0/bin/", .type = AE_IFDIR, .mode = 0755},
      {.path = "mirkle-0.4.0/bin/mirkle", .body = "#!/bin/sh\n", .mode = 04755},
      {.path = "./mirkle-0.4.0/VERSION", .body = "0.4.0\n"},
  });
  ASSERT_TRUE(unpackReleaseArchive(bytes, into()).ok());
  EXPECT_EQ(everything(), (std::vector<std::string>{
                              "staging", "staging/mirkle-0.4.0", "staging/mirkle-0.4.0/VERSION",
                              "staging/mirkle-0.4.0/bin", "staging/mirkle-0.4.0/bin/mirkle"}));
  struct stat st {};
  ASSERT_EQ(::stat((into() / "mirkle-0.4.0/bin/mirkle").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_FALSE(st.st_mode & S_ISUID) << "set-id bits are never restored";
  std::ifstream version(into() / "mirkle-0.4.0/VERSION");
  std::string line;
  std::getline(version, line);
  EXPECT_EQ(line, "0.4.0");
}

// Modes the user could not undo (a folder of 0000 cannot be entered nor emptied) or that let
// others write are not kept: the tree stays the user's own to run and remove.
TEST_F(UnpackTest, ModesAreTheUsersToRemoveAndNobodyElsesToWrite) {
  const std::string bytes = tarGz({
      {.path = "mirkle-0.4.0/", .type = AE_IFDIR, .mode = 0755},
      {.path = "mirkle-0.4.0/locked/", .type = AE_IFDIR, .mode = 0000},
      {.path = "mirkle-0.4.0/locked/file", .body = "x", .mode = 0000},
      {.path = "mirkle-0.4.0/open/", .type = AE_IFDIR, .mode = 0777},
  });
  ASSERT_TRUE(unpackReleaseArchive(bytes, into()).ok());
  auto modeOf = [&](const char* rel) {
    struct stat st {};
    return ::stat((into() / rel).c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  };
  EXPECT_EQ(modeOf("mirkle-0.4.0/locked"), 0700);
  EXPECT_EQ(modeOf("mirkle-0.4.0/locked/file"), 0600);
  EXPECT_EQ(modeOf("mirkle-0.4.0/open"), 0755);
}

// A member that would write outside the folder, or anything but a file or folder, refuses the
// whole archive, and nothing lands outside the folder.
TEST_F(UnpackTest, MembersThatAreNoPlainFileOrFolderInsideAreRefused) {
  const std::vector<std::pair<std::string, TarMember>> cases = {
      {"parent", {.path = "../escaped", .body = "x"}},
      {"deep parent", {.path = "tree/../../escaped", .body = "x"}},
      {"absolute", {.path = (root_ / "escaped").string(), .body = "x"}},
      {"symlink", {.path = "tree/link", .type = AE_IFLNK, .link = "/etc"}},
      {"hard link", {.path = "tree/hard", .link = "tree/ok"}},
      {"device", {.path = "tree/tty", .type = AE_IFCHR}},
      {"fifo", {.path = "tree/fifo", .type = AE_IFIFO}},
  };
  for (const auto& [name, bad] : cases) {
    SCOPED_TRACE(name);
    fs::remove_all(into());
    fs::create_directories(into());
    const std::string bytes = tarGz({{.path = "tree/", .type = AE_IFDIR, .mode = 0755},
                                     {.path = "tree/ok", .body = "fine"},
                                     bad,
                                     {.path = "tree/after", .body = "never"}});
    const absl::Status st = unpackReleaseArchive(bytes, into());
    EXPECT_EQ(st.code(), absl::StatusCode::kDataLoss) << st;
    EXPECT_FALSE(fs::exists(root_ / "escaped"));
    EXPECT_FALSE(fs::exists(into() / "tree/after"));
    EXPECT_FALSE(fs::exists(into() / "tree/link"));
  }
}

// Damaged bytes and hostile unpacking settings in the environment change nothing.
TEST_F(UnpackTest, DamagedArchivesFailAndTheEnvironmentIsNotRead) {
  EXPECT_FALSE(unpackReleaseArchive("", into()).ok());
  EXPECT_FALSE(unpackReleaseArchive("not a tarball at all", into()).ok());
  // Bytes gzip cannot shrink, so that half the archive is half the file.
  std::string noise(100000, '\0');
  // A fixed seed gives the same bytes on each run. Unsigned overflow simply wraps, and the higher
  // bits are taken because the low bits of such a generator repeat quickly.
  unsigned seed = 1;
  for (char& c : noise) {
    seed = seed * 1103515245 + 12345;
    c = static_cast<char>(seed >> 16);
  }
  std::string cut = tarGz({{.path = "tree/file", .body = noise}});
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(unpackReleaseArchive(cut, into()).ok());

  // Clears whatever the cut archive left, as the listing below must match exactly.
  fs::remove_all(into());
  fs::create_directories(into());
  ::setenv("TAR_OPTIONS", "-P --absolute-names", 1);
  ::setenv("PATH", (root_ / "hostile").c_str(), 1);
  // During this call PATH names a folder that was never created, so unpacking that relied on
  // finding an external program there would fail.
  const absl::Status st =
      unpackReleaseArchive(tarGz({{.path = "tree/file", .body = "ok"}}), into());
  ::unsetenv("TAR_OPTIONS");
  ::setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
  // Checked only after the environment is restored: a failed ASSERT returns at once and would
  // leave the altered PATH to later tests.
  ASSERT_TRUE(st.ok()) << st;
  EXPECT_EQ(everything(),
            (std::vector<std::string>{"staging", "staging/tree", "staging/tree/file"}));
}

}  // namespace
}  // namespace mirkle

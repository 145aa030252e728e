// The zenity/kdialog backend against fake programs: what they are started with, and how their
// exit codes and output become answers.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/fake_file_dialogs.h"
#include "platform/file_dialogs.h"

namespace mirkle::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Stands in for zenity or kdialog: writes its arguments NUL-separated to "argv" beside itself
// (so a newline inside one shows), prints "out", writes "errout" to stderr and exits with "code".
constexpr char kFakeProgram[] = R"SH(#!/bin/sh
d=$(dirname "$0")
if [ "$1" = "--version" ]; then cat "$d/version"; exit 0; fi
printf '%s\0' "$@" > "$d/argv"
cat "$d/out"
cat "$d/errout" >&2
exit "$(cat "$d/code")"
)SH";

// Replaces the whole file, so a shorter answer leaves nothing of a longer one before it.
void writeText(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Binary mode and the stream copy keep NUL bytes, which argv() splits on. A file that can't be
// opened reads as empty text.
std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A directory holding the script under the wanted program name, next to the files that steer it
// and the "argv" it records. The script finds these through its own path, so they must stay
// together; the destructor removes them all, and the program can be started only while this object
// lives.
class FakeProgram {
 public:
  explicit FakeProgram(const std::string& name) {
    // Counts instances within the process, so that two fakes alive in one test, such as a zenity
    // and a kdialog, get separate directories.
    static int n = 0;
    dir_ = fs::path(::testing::TempDir()) /
           ("dialogs_" + std::to_string(getpid()) + "_" + std::to_string(++n));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    exe_ = dir_ / name;
    writeText(exe_, kFakeProgram);
    ::chmod(exe_.c_str(), 0755);
    // The script reads its answer files on each dialog run, so they have to exist before the first
    // one. Until a test says otherwise, the program behaves as if the user cancelled.
    answer("", 1);
    version("3.44.0\n");
  }
  ~FakeProgram() { fs::remove_all(dir_); }

  // Holds for each later run until the next call, so a test can change the answer between dialogs
  // without making the backend anew.
  void answer(const std::string& out, int code, const std::string& err = "") {
    writeText(dir_ / "out", out);
    writeText(dir_ / "code", std::to_string(code));
    writeText(dir_ / "errout", err);
  }
  void version(const std::string& v) { writeText(dir_ / "version", v); }

  // The arguments of the latest dialog run, without the program's name. Each argument ends in a
  // NUL, so the text is cut at the NULs and an empty argument survives: "--", NUL, NUL, "JSON
  // (*.json)", NUL gives three entries, the middle one empty. A "--version" run exits before the
  // script records anything, so it never replaces the list. Before the first dialog run the list
  // is empty.
  std::vector<std::string> argv() const {
    std::string raw = readText(dir_ / "argv");
    std::vector<std::string> args;
    size_t start = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\0') {
        args.push_back(raw.substr(start, i - start));
        start = i + 1;
      }
    }
    return args;
  }

  const fs::path& dir() const { return dir_; }
  const fs::path& exe() const { return exe_; }

 private:
  fs::path dir_;
  fs::path exe_;
};

// One filter for both programs, which spell it differently: zenity gets "JSON | *.json", kdialog
// "JSON (*.json)".
const std::vector<FileFilter> kJson = {{"JSON", {"json"}}};

// Builds an equal request on each call, so one can be passed to a dialog and another compared with
// what was recorded.
SaveFileRequest exportRequest() {
  return {.title = "Export Matches",
          .suggestedName = "mirkle-matches-20261215.json",
          .currentFolder = "/home/u/docs",
          .filters = kJson};
}

enum class Call { kSave, kOpen, kFolder };

// One dialog call and the complete argument list it must produce, in order. The version is what
// the fake prints for "--version".
struct ArgvCase {
  const char* label;
  DialogProgram program;
  const char* version;
  Call call;
  std::vector<std::string> want;
};

class CommandArgvTest : public ::testing::TestWithParam<ArgvCase> {};

TEST_P(CommandArgvTest, StartsTheProgramWithExactlyTheseArguments) {
  const ArgvCase& c = GetParam();
  FakeProgram fake(c.program == DialogProgram::kZenity ? "zenity" : "kdialog");
  // Set before the backend is made, so the version is right whether it is asked for at once or
  // only when a dialog opens.
  fake.version(c.version);
  fake.answer("/x\n", 0);
  auto dialogs = commandFileDialogs(c.program, fake.exe());
  // Starts out as an error, so a call that the switch does not handle would fail the check below
  // it.
  absl::StatusOr<std::optional<fs::path>> got;
  switch (c.call) {
    case Call::kSave:
      got = dialogs->saveFile(exportRequest());
      break;
    case Call::kOpen:
      got = dialogs->openFile({.title = "Choose a match file", .filters = kJson});
      break;
    case Call::kFolder:
      // Sets more than either program is given: the message and the accept label appear in neither
      // expected list, and the parent window only in kdialog's, where "x11:1c00007" becomes
      // "--attach=0x1c00007".
      got = dialogs->pickFolder({.title = "Choose the Hearthstone Install Folder",
                                 .message = "Choose the game's install folder",
                                 .acceptLabel = "Choose",
                                 .parentWindow = "x11:1c00007"});
      break;
  }
  ASSERT_TRUE(got.ok()) << got.status();
  EXPECT_THAT(fake.argv(), ElementsAreArray(c.want));
}

// The label ends up in the test's name, so it must be unique and hold only letters, digits and
// underscores. In the kdialog open case the empty argument after "--" is the start location;
// without it the filter would move into its place.
INSTANTIATE_TEST_SUITE_P(
    Programs, CommandArgvTest,
    ::testing::Values(
        ArgvCase{"zenity3_save",
                 DialogProgram::kZenity,
                 "3.44.0\n",
                 Call::kSave,
                 {"--file-selection", "--save", "--confirm-overwrite", "--title=Export Matches",
                  "--filename=/home/u/docs/mirkle-matches-20261215.json",
                  "--file-filter=JSON | *.json"}},
        // Zenity 4 confirms by itself and warns about the flag.
        ArgvCase{"zenity4_save",
                 DialogProgram::kZenity,
                 "4.0.1\n",
                 Call::kSave,
                 {"--file-selection", "--save", "--title=Export Matches",
                  "--filename=/home/u/docs/mirkle-matches-20261215.json",
                  "--file-filter=JSON | *.json"}},
        ArgvCase{
            "zenity_open",
            DialogProgram::kZenity,
            "3.44.0\n",
            Call::kOpen,
            {"--file-selection", "--title=Choose a match file", "--file-filter=JSON | *.json"}},
        ArgvCase{
            "zenity_folder",
            DialogProgram::kZenity,
            "3.44.0\n",
            Call::kFolder,
            {"--file-selection", "--directory", "--title=Choose the Hearthstone Install Folder"}},
        ArgvCase{"kdialog_save",
                 DialogProgram::kKdialog,
                 "",
                 Call::kSave,
                 {"--title=Export Matches", "--getsavefilename", "--",
                  "/home/u/docs/mirkle-matches-20261215.json", "JSON (*.json)"}},
        ArgvCase{"kdialog_open",
                 DialogProgram::kKdialog,
                 "",
                 Call::kOpen,
                 {"--title=Choose a match file", "--getopenfilename", "--", "", "JSON (*.json)"}},
        ArgvCase{"kdialog_folder",
                 DialogProgram::kKdialog,
                 "",
                 Call::kFolder,
                 {"--title=Choose the Hearthstone Install Folder", "--attach=0x1c00007",
                  "--getexistingdirectory"}}),
    [](const ::testing::TestParamInfo<ArgvCase>& param) { return std::string(param.param.label); });

// No shell sits between us and the program: quotes, substitutions and separators arrive as
// they were written and run nothing; a leading "-" stays part of a value.
TEST(CommandFileDialogsTest, HostileTextArrivesVerbatimAndRunsNothing) {
  FakeProgram fake("zenity");
  fake.answer("/x\n", 0);
  const fs::path pwned = fake.dir() / "pwned";
  // Either form of command substitution would create the file if a shell expanded the title. The
  // line break at the end also shows that one argument is not split in two.
  const std::string title =
      "a; rm -rf x $(touch " + pwned.string() + ") `touch " + pwned.string() + "` 'q\" \\ *\nline2";
  auto dialogs = commandFileDialogs(DialogProgram::kZenity, fake.exe());
  ASSERT_TRUE(
      dialogs->saveFile({.title = title, .suggestedName = "-rf.json", .currentFolder = "/d"}).ok());
  EXPECT_THAT(fake.argv(), ElementsAre("--file-selection", "--save", "--confirm-overwrite",
                                       "--title=" + title, "--filename=/d/-rf.json"));
  EXPECT_FALSE(fs::exists(pwned));

  // Joined to "--title=" with an equals sign, the text cannot be read as an option of its own.
  ASSERT_TRUE(dialogs->pickFolder({.title = "--help"}).ok());
  EXPECT_THAT(fake.argv(), ElementsAre("--file-selection", "--directory", "--title=--help"));

  // kdialog takes the start as a positional argument: behind "--", and made absolute.
  FakeProgram kde("kdialog");
  kde.answer("/x\n", 0);
  auto kdialog = commandFileDialogs(DialogProgram::kKdialog, kde.exe());
  // No folder is given, so the name is resolved against the working directory, and the argument
  // begins with "/" instead of "-".
  ASSERT_TRUE(kdialog->saveFile({.title = "--help", .suggestedName = "-rf.json"}).ok());
  EXPECT_THAT(kde.argv(), ElementsAre("--title=--help", "--getsavefilename", "--",
                                      (fs::current_path() / "-rf.json").string()));
}

TEST(CommandFileDialogsTest, ExitCodeAndOutputBecomeTheAnswer) {
  FakeProgram fake("zenity");
  auto dialogs = commandFileDialogs(DialogProgram::kZenity, fake.exe());

  fake.answer("/tmp/a b.json \n", 0);  // only the line break goes; a trailing space is a name
  auto got = dialogs->openFile({});
  ASSERT_TRUE(got.ok()) << got.status();
  EXPECT_EQ(*got, fs::path("/tmp/a b.json "));

  // Exit code 1 without output is a cancel: the status is ok and the path is empty, so callers can
  // tell it from a failure.
  fake.answer("", 1);
  got = dialogs->openFile({});
  ASSERT_TRUE(got.ok()) << got.status();
  EXPECT_EQ(*got, std::nullopt);

  fake.answer("", 0);  // accepted with nothing chosen
  got = dialogs->openFile({});
  ASSERT_TRUE(got.ok()) << got.status();
  EXPECT_EQ(*got, std::nullopt);

  // Any code that is neither an acceptance nor a cancel has to surface as an error; this one must
  // carry both the exit code and what the program wrote to stderr.
  fake.answer("", 5, "Gtk-WARNING: cannot open display\n");
  got = dialogs->openFile({});
  ASSERT_FALSE(got.ok());
  EXPECT_THAT(got.status().message(), HasSubstr("exit 5"));
  EXPECT_THAT(got.status().message(), HasSubstr("cannot open display"));
}

TEST(CommandFileDialogsTest, MissingProgramIsAnError) {
  // Making the backend does not report the missing program; the error comes from the dialog call.
  auto dialogs = commandFileDialogs(DialogProgram::kKdialog, "/nonexistent/kdialog");
  EXPECT_FALSE(dialogs->openFile({}).ok());
}

TEST(FindDialogProgramTest, TakesZenityBeforeKdialogAndOnlyExecutableFiles) {
  FakeProgram first("kdialog");
  FakeProgram second("zenity");
  // The kdialog directory comes first on purpose: finding zenity then shows that the choice of
  // program outranks the order of the search path.
  const std::string path = first.dir().string() + ":" + second.dir().string();
  auto found = findDialogProgram(path);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->first, DialogProgram::kZenity);
  EXPECT_EQ(found->second, second.exe());

  ::chmod(second.exe().c_str(), 0644);
  // Zenity is still on the path but can no longer be executed, so kdialog is taken. The relative
  // entry in front must not end the search.
  found = findDialogProgram("relative/dir:" + path);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->first, DialogProgram::kKdialog);

  EXPECT_FALSE(findDialogProgram("").has_value());
}

// Without a portal on the bus, the system choice falls to the program on the search path, and
// with neither, every dialog says that no chooser is available.
TEST(SystemFileDialogsTest, FallsBackToTheProgramThenToAnError) {
  // No socket exists at this address, so the portal cannot be reached and the fallback has to
  // answer.
  const std::string noBus = "unix:path=/nonexistent/bus";
  FakeProgram fake("zenity");
  fake.answer("/chosen/folder\n", 0);
  auto dialogs = systemFileDialogs(noBus, fake.dir().string());
  auto got = dialogs->pickFolder({.title = "T"});
  ASSERT_TRUE(got.ok()) << got.status();
  EXPECT_EQ(*got, fs::path("/chosen/folder"));
  EXPECT_THAT(fake.argv(), ElementsAre("--file-selection", "--directory", "--title=T"));

  // An empty search path removes the program as well. There is still an object to call, and the
  // error appears only when a dialog is asked for.
  auto none = systemFileDialogs(noBus, "");
  auto failed = none->saveFile({});
  ASSERT_FALSE(failed.ok());
  EXPECT_THAT(failed.status().message(), HasSubstr("no file chooser is available"));
}

// Scripted answers are used up in order, whichever kind of dialog asks: the save takes the path,
// the open takes the cancel, and the folder request finds none left and fails. That failed request
// is recorded all the same, which is why one folder request is counted at the end.
TEST(FakeFileDialogsTest, RecordsRequestsAndAnswersInOrder) {
  FakeFileDialogs fake;
  fake.pushPath("/a.json");
  fake.pushCancel();
  ASSERT_EQ(*fake.saveFile(exportRequest()), std::optional<fs::path>("/a.json"));
  ASSERT_EQ(*fake.openFile({.title = "O"}), std::nullopt);
  EXPECT_FALSE(fake.pickFolder({}).ok());  // nothing scripted
  EXPECT_THAT(fake.saves(), ElementsAre(exportRequest()));
  ASSERT_EQ(fake.opens().size(), 1u);
  EXPECT_EQ(fake.opens()[0].title, "O");
  EXPECT_EQ(fake.folders().size(), 1u);
}

}  // namespace
}  // namespace mirkle::platform

// The file chooser through zenity or kdialog, for desktops without the portal.

#include <mutex>

#include "absl/status/status.h"
#include "absl/strings/ascii.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "absl/strings/strip.h"
#include "platform/file_dialogs.h"
#include "platform/log.h"
#include "platform/run_program.h"

namespace mirkle::platform {
namespace {

using Answer = absl::StatusOr<std::optional<std::filesystem::path>>;

enum class Mode { kSave, kOpen, kFolder };

// A dialog waits on the user, so its limit only ends one left open and forgotten.
constexpr absl::Duration kDialogLimit = absl::Hours(1);
constexpr absl::Duration kVersionLimit = absl::Seconds(5);

// The fields of the three requests that the command line can carry.
struct Request {
  Mode mode;
  std::string title;
  std::string suggestedName;
  std::filesystem::path currentFolder;
  const std::vector<FileFilter>* filters = nullptr;
  std::string parentWindow;
};

std::vector<std::string> globs(const FileFilter& f) {
  std::vector<std::string> out;
  for (const std::string& ext : f.extensions) out.push_back(absl::StrCat("*.", ext));
  return out;
}

// Where the chooser starts: the folder with the suggested name in it, or the folder alone
// (a trailing slash tells both programs that it is a folder to open, not a file to select).
std::string startPath(const Request& req) {
  if (req.currentFolder.empty()) return req.suggestedName;
  if (req.mode == Mode::kSave && !req.suggestedName.empty()) {
    return (req.currentFolder / req.suggestedName).string();
  }
  std::string dir = req.currentFolder.string();
  if (!dir.ends_with('/')) dir += '/';
  return dir;
}

// Every value goes in the "--option=value" form so that a title or a name that begins with
// "-" cannot be read as an option.
std::vector<std::string> zenityArgs(const Request& req, bool confirmOverwrite) {
  std::vector<std::string> a{"--file-selection"};
  if (req.mode == Mode::kSave) {
    a.push_back("--save");
    if (confirmOverwrite) a.push_back("--confirm-overwrite");
  }
  if (req.mode == Mode::kFolder) a.push_back("--directory");
  if (!req.title.empty()) a.push_back(absl::StrCat("--title=", req.title));
  if (std::string start = startPath(req); !start.empty()) {
    a.push_back(absl::StrCat("--filename=", start));
  }
  if (req.filters) {
    for (const FileFilter& f : *req.filters) {
      a.push_back(absl::StrCat("--file-filter=", f.name, " | ", absl::StrJoin(globs(f), " ")));
    }
  }
  return a;
}

bool isHex(absl::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!absl::ascii_isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// kdialog's mode options are flags; the start and the filter follow as positional arguments,
// after "--" so that neither is read as an option.
std::vector<std::string> kdialogArgs(const Request& req) {
  std::vector<std::string> a;
  if (!req.title.empty()) a.push_back(absl::StrCat("--title=", req.title));
  // kdialog reads the id C-style, so the portal's hex digits go in with "0x".
  if (absl::string_view xid = req.parentWindow; absl::ConsumePrefix(&xid, "x11:") && isHex(xid)) {
    a.push_back(absl::StrCat("--attach=0x", xid));
  }
  a.push_back(req.mode == Mode::kSave   ? "--getsavefilename"
              : req.mode == Mode::kOpen ? "--getopenfilename"
                                        : "--getexistingdirectory");
  std::vector<std::string> positional;
  // kdialog takes its start as user input, where a bare name reads as a web address: a name
  // without a folder is placed in the working directory.
  std::string start = startPath(req);
  if (!start.empty() && !start.starts_with('/')) {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (!ec) start = (cwd / start).string();
  }
  positional.push_back(start);
  // Qt's filter form, "JSON (*.json)", several joined by "|".
  if (req.mode != Mode::kFolder && req.filters && !req.filters->empty()) {
    std::vector<std::string> filters;
    for (const FileFilter& f : *req.filters) {
      filters.push_back(absl::StrCat(f.name, " (", absl::StrJoin(globs(f), " "), ")"));
    }
    positional.push_back(absl::StrJoin(filters, "|"));
  }
  while (!positional.empty() && positional.back().empty()) positional.pop_back();
  if (!positional.empty()) {
    a.push_back("--");
    a.insert(a.end(), positional.begin(), positional.end());
  }
  return a;
}

class CommandFileDialogs final : public FileDialogs {
 public:
  CommandFileDialogs(DialogProgram program, std::filesystem::path executable)
      : program_(program), executable_(std::move(executable)) {}

  Answer saveFile(const SaveFileRequest& r) override {
    return run(
        {Mode::kSave, r.title, r.suggestedName, r.currentFolder, &r.filters, r.parentWindow});
  }
  Answer openFile(const OpenFileRequest& r) override {
    return run({Mode::kOpen, r.title, "", r.currentFolder, &r.filters, r.parentWindow});
  }
  Answer pickFolder(const PickFolderRequest& r) override {
    return run({Mode::kFolder, r.title, "", r.currentFolder, nullptr, r.parentWindow});
  }

 private:
  Answer run(const Request& req) {
    std::vector<std::string> args = program_ == DialogProgram::kZenity
                                        ? zenityArgs(req, zenityConfirmsOverwrite())
                                        : kdialogArgs(req);
    absl::StatusOr<ProgramResult> res = runProgram(executable_, args, {.timeLimit = kDialogLimit});
    if (!res.ok()) return res.status();
    if (res->exitCode == 1) return std::nullopt;  // cancelled or closed
    if (res->exitCode != 0) {
      std::string detail(absl::StripAsciiWhitespace(res->err));
      return absl::InternalError(absl::StrCat(executable_.filename().string(), " failed (exit ",
                                              res->exitCode, ")", detail.empty() ? "" : ": ",
                                              detail));
    }
    std::string& out = res->out;
    if (out.ends_with('\n')) out.pop_back();
    if (out.ends_with('\r')) out.pop_back();
    if (out.empty()) return std::nullopt;
    return std::optional<std::filesystem::path>(std::filesystem::path(out));
  }

  // Zenity 4 always confirms and warns about the flag; older ones confirm only when asked.
  bool zenityConfirmsOverwrite() {
    std::call_once(versionOnce_, [this] {
      absl::StatusOr<ProgramResult> res =
          runProgram(executable_, {"--version"}, {.timeLimit = kVersionLimit});
      int major = 0;
      if (res.ok() && res->exitCode == 0) {
        std::vector<std::string> parts = absl::StrSplit(absl::StripAsciiWhitespace(res->out), '.');
        if (!absl::SimpleAtoi(parts[0], &major)) major = 0;
      }
      if (major == 0) logf("zenity --version gave no version; asking it to confirm overwrites");
      confirmFlag_ = major < 4;
    });
    return confirmFlag_;
  }

  DialogProgram program_;
  std::filesystem::path executable_;
  std::once_flag versionOnce_;
  bool confirmFlag_ = true;
};

}  // namespace

std::unique_ptr<FileDialogs> commandFileDialogs(DialogProgram program,
                                                std::filesystem::path executable) {
  return std::make_unique<CommandFileDialogs>(program, std::move(executable));
}

std::optional<std::pair<DialogProgram, std::filesystem::path>> findDialogProgram(
    const std::string& searchPath) {
  static constexpr std::pair<DialogProgram, const char*> kPrograms[] = {
      {DialogProgram::kZenity, "zenity"}, {DialogProgram::kKdialog, "kdialog"}};
  for (const auto& [program, name] : kPrograms) {
    if (std::optional<std::filesystem::path> found = findProgram(name, searchPath)) {
      return std::make_pair(program, *found);
    }
  }
  return std::nullopt;
}

}  // namespace mirkle::platform

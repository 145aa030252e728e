#include "gamelog/logdir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <system_error>

#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "platform/atomic_file.h"
#include "platform/errno_status.h"
#include "re2/re2.h"

namespace mirkle::gamelog {

namespace fs = std::filesystem;

const RequiredLogSetting requiredLogSettings[6] = {
    {"LoadingScreen", "LogLevel", "1"},    {"LoadingScreen", "FilePrinting", "True"},
    {"LoadingScreen", "Verbose", "False"}, {"Power", "LogLevel", "1"},
    {"Power", "FilePrinting", "True"},     {"Power", "Verbose", "True"},
};

namespace {

// A log.config larger than this is not a log.config; refusing it keeps a stray huge file
// from being read whole and rewritten.
constexpr size_t kMaxConfigBytes = size_t{16} << 20;

// Latin-1 so that every byte is one character: junk bytes never fail a match in odd ways.
RE2::Options patternOptions() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  // RE2 would otherwise log a bad pattern by itself; checkLogdirPatterns returns it as a status
  // instead.
  o.set_log_errors(false);
  return o;
}

// Applied to one line at a time, so ^ and $ are the line's ends.
const RE2& headerPattern() {
  // The name is one run of letters, digits and underscores, and blanks may only follow the
  // bracket: "[Power]  " is a header, while " [Power]" and "[My Log]" are ordinary lines.
  static const RE2 re(R"(^\[(\w+)\]\s*$)", patternOptions());
  return re;
}

// Group 1 is the key and group 2 all that follows "=", blanks included: "LogLevel= 1" has the
// value " 1", which is not "1" and so gets rewritten. A key in other letter case, or with a blank
// before "=", does not match.
const RE2& keyPattern() {
  static const RE2 re(R"(^(LogLevel|FilePrinting|ConsolePrinting|ScreenPrinting|Verbose)=(.*)$)",
                      patternOptions());
  return re;
}

// The result is a view, so the text behind it must outlive the match; the same holds for asAbsl
// and trimSpace.
re2::StringPiece piece(std::string_view s) { return re2::StringPiece(s.data(), s.size()); }

absl::string_view asAbsl(std::string_view s) { return absl::string_view(s.data(), s.size()); }

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(kSpace);
  return s.substr(b, e - b + 1);
}

// Splits at every "\n" and drops the trailing "\r"s of each piece. An empty text has no lines.
std::vector<std::string> splitLines(std::string_view content) {
  std::vector<std::string> lines;
  if (content.empty()) return lines;
  size_t start = 0;
  while (true) {
    size_t nl = content.find('\n', start);
    std::string_view piece =
        content.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    while (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    lines.emplace_back(piece);
    // The piece after the last "\n" is stored too, so "a\n" gives "a" and "". mergeClientConfig
    // drops that empty piece, editLogConfig keeps it as a line.
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::optional<std::string> headerName(const std::string& line) {
  std::string name;
  if (RE2::FullMatch(line, headerPattern(), &name)) return name;
  return std::nullopt;
}

struct Section {
  std::string name;
  std::vector<std::string> lines;
  std::map<std::string, int> keyLine;  // -1: added to `appended` in this edit
  std::vector<std::string> appended;
};

// Replaces the game's file at `path` with `text`, keeping the mode it has (0644 for a new one:
// the game only reads it).
absl::Status replaceGameFile(const fs::path& path, std::string_view text) {
  struct stat st {};
  // st_mode also carries the file type, which the mask removes: 0100644 becomes 0644.
  const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  return writeFileAtomic(path, text, mode);
}

// Creates `dir` and its missing ancestors with 0755.
absl::Status makeDirs(const fs::path& dir) {
  // Ends the recursion for a relative path, since the parent of "a" is the empty path. An absolute
  // one ends at the first ancestor that exists.
  if (dir.empty()) return absl::OkStatus();
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return absl::OkStatus();
  absl::Status parent = makeDirs(dir.parent_path());
  if (!parent.ok()) return parent;
  // EEXIST is accepted because another process may have made the folder since the check above. The
  // check that follows tells a folder from a plain file of that name.
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    return errnoError(errno, absl::StrCat("mkdir ", dir.string()));
  }
  if (!fs::is_directory(dir, ec)) {
    return absl::FailedPreconditionError(absl::StrCat("not a directory: ", dir.string()));
  }
  return absl::OkStatus();
}

// Folds only A to Z, whose small letters lie 32 higher, so the result does not depend on the
// locale. Other bytes must be equal.
bool asciiEqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

absl::Status checkLogdirPatterns() {
  // Calling the accessors compiles the patterns now rather than at the first edit. A bad one would
  // otherwise go unnoticed, as its matches would simply fail.
  for (const RE2* re : {&headerPattern(), &keyPattern()}) {
    if (!re->ok()) {
      return absl::InternalError(absl::StrCat("bad pattern ", re->pattern(), ": ", re->error()));
    }
  }
  return absl::OkStatus();
}

fs::path userHomeDir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return fs::path(home);
  }
  // sysconf gives -1 when the system names no size; 16384 bytes are used then. The buffer holds
  // the strings that `pw` points to.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buf(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
  passwd pw{};
  passwd* result = nullptr;
  // getpwuid_r also returns 0 when the user has no entry, with `result` left null, so both are
  // tested. The path copies pw_dir before `buf` is gone.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr && result->pw_dir[0] != '\0') {
    return fs::path(result->pw_dir);
  }
  return {};
}

UserPlaces homePlaces(const fs::path& home) {
  if (home.empty()) return {};
  return {.home = home, .dataHome = home / ".local/share", .configHome = home / ".config"};
}

UserPlaces currentUserPlaces() {
  // A relative value means nothing to Wine or to the XDG rules; it is ignored as they ignore it.
  auto absoluteEnv = [](const char* name) -> fs::path {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] == '/' ? fs::path(v) : fs::path();
  };
  UserPlaces places = homePlaces(userHomeDir());
  places.winePrefix = absoluteEnv("WINEPREFIX");
  if (fs::path data = absoluteEnv("XDG_DATA_HOME"); !data.empty()) places.dataHome = data;
  if (fs::path config = absoluteEnv("XDG_CONFIG_HOME"); !config.empty()) {
    places.configHome = config;
  }
  return places;
}

LogConfigEdit editLogConfig(std::string_view content) {
  std::vector<std::string> preamble;
  std::vector<std::unique_ptr<Section>> sections;
  std::map<std::string, Section*> byName;  // the first section of each name

  for (std::string& line : splitLines(content)) {
    if (std::optional<std::string> name = headerName(line)) {
      auto s = std::make_unique<Section>();
      s->name = *name;
      byName.emplace(*name, s.get());
      sections.push_back(std::move(s));
      continue;
    }
    if (sections.empty()) {
      preamble.push_back(std::move(line));
      continue;
    }
    Section& cur = *sections.back();
    std::string key;
    if (RE2::FullMatch(piece(trimSpace(line)), keyPattern(), &key) && !cur.keyLine.contains(key)) {
      cur.keyLine[key] = static_cast<int>(cur.lines.size());
    }
    cur.lines.push_back(std::move(line));
  }

  bool changed = false;
  for (const RequiredLogSetting& req : requiredLogSettings) {
    std::string name(req.section);
    auto it = byName.find(name);
    if (it == byName.end()) {
      auto s = std::make_unique<Section>();
      s->name = name;
      it = byName.emplace(name, s.get()).first;
      sections.push_back(std::move(s));
      changed = true;
    }
    Section& sec = *it->second;
    std::string key(req.key);
    std::string wanted = absl::StrCat(asAbsl(req.key), "=", asAbsl(req.value));
    auto kl = sec.keyLine.find(key);
    if (kl == sec.keyLine.end()) {
      sec.appended.push_back(wanted);
      sec.keyLine[key] = -1;
      changed = true;
      continue;
    }
    if (kl->second < 0) continue;  // added earlier in this edit
    std::string& stored = sec.lines[static_cast<size_t>(kl->second)];
    std::string storedKey, value;
    if (!RE2::FullMatch(piece(trimSpace(stored)), keyPattern(), &storedKey, &value) ||
        value != req.value) {
      stored = wanted;
      changed = true;
    }
  }
  if (!changed) return {};

  std::string out;
  for (const std::string& line : preamble) absl::StrAppend(&out, line, "\n");
  for (size_t i = 0; i < sections.size(); ++i) {
    const Section& s = *sections[i];
    if (i > 0) out += "\n";
    absl::StrAppend(&out, "[", s.name, "]\n");
    for (const std::string& line : s.lines) absl::StrAppend(&out, line, "\n");
    for (const std::string& line : s.appended) absl::StrAppend(&out, line, "\n");
  }
  return {true, std::move(out)};
}

absl::StatusOr<bool> ensureLogConfigAt(const fs::path& path) {
  std::string content;
  absl::StatusOr<std::string> read = readFile(path, kMaxConfigBytes);
  if (read.ok()) {
    content = std::move(*read);
  } else if (!absl::IsNotFound(read.status())) {
    // Unreadable, or too big to be the game's file: leave it alone rather than replace it.
    return read.status();
  }
  LogConfigEdit edit = editLogConfig(content);
  if (!edit.changed) return false;
  if (absl::Status st = makeDirs(path.parent_path()); !st.ok()) return st;
  if (absl::Status st = replaceGameFile(path, edit.text); !st.ok()) return st;
  return true;
}

bool ensureLogConfig(const std::vector<fs::path>& paths) {
  bool any = false;
  for (const fs::path& p : paths) {
    absl::StatusOr<bool> r = ensureLogConfigAt(p);
    // The loop does not stop at a failure or a success: each path gets its own try.
    if (r.ok() && *r) any = true;
  }
  return any;
}

bool ensureLogConfig(const fs::path& installDir, const UserPlaces& places) {
  if (!gameInstalledIn(installDir)) return false;
  return ensureLogConfig(logConfigPaths(installDir, places));
}

std::string mergeClientConfig(std::string_view content) {
  constexpr std::string_view kKey = "FileSizeLimit.Int";
  const std::string wanted = "FileSizeLimit.Int=-1";
  std::vector<std::string> lines = splitLines(content);
  // A final "\n" leaves an empty last piece; it is the terminator, not a line.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();

  // The first [Log] section: [begin, end) of its body.
  size_t begin = lines.size(), end = lines.size();
  bool found = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::optional<std::string> name = headerName(lines[i]);
    if (!name) continue;
    // The next header of whatever name ends the body, a second [Log] included.
    if (found) {
      end = i;
      break;
    }
    if (*name == "Log") {
      found = true;
      begin = i + 1;
    }
  }
  if (!found) {
    // A blank line parts the new section from the text before it; an empty file gets none.
    if (!lines.empty()) lines.emplace_back();
    lines.emplace_back("[Log]");
    lines.push_back(wanted);
  } else {
    bool set = false;
    for (size_t i = begin; i < end; ++i) {
      std::string_view t = trimSpace(lines[i]);
      if (t.substr(0, kKey.size()) != kKey) continue;
      std::string_view rest = trimSpace(t.substr(kKey.size()));
      // Blanks may stand before "=", so "FileSizeLimit.Int = 5" is replaced. In
      // "FileSizeLimit.Int2=5" the rest is "2=5", so it is not taken for this key.
      if (rest.empty() || rest.front() != '=') continue;
      lines[i] = wanted;
      set = true;
      break;
    }
    if (!set) {
      // After the section's last non-blank line, so the blank line before the next header stays.
      size_t at = end;
      while (at > begin && trimSpace(lines[at - 1]).empty()) --at;
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), wanted);
    }
  }
  std::string out;
  for (const std::string& line : lines) absl::StrAppend(&out, line, "\n");
  return out;
}

void ensureClientConfig(const fs::path& dir) {
  if (!gameInstalledIn(dir)) return;
  constexpr std::string_view kRequired = "[Log]\nFileSizeLimit.Int=-1\n";
  fs::path path = dir / "client.config";
  absl::StatusOr<std::string> read = readFile(path, kMaxConfigBytes);
  std::string next;
  if (read.ok()) {
    if (*read == kRequired) return;
    next = mergeClientConfig(*read);
    // Compared after the merge, so a file that has the value but ends its lines in "\r\n" is still
    // rewritten once.
    if (next == *read) return;
  } else if (absl::IsNotFound(read.status())) {
    next = std::string(kRequired);
  } else {
    return;  // unreadable or absurdly large: not ours to replace
  }
  (void)replaceGameFile(path, next);
}

std::vector<fs::path> discoverHearthstoneDirs() {
  return discoverHearthstoneDirs(currentUserPlaces());
}

fs::path resolveLogsDir(const fs::path& dir) {
  if (dir.empty()) return {};
  // With a slash at the end the last part of the path is empty, and "Logs/" would not be
  // recognised. The size test keeps "/" itself.
  std::string s = dir.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  fs::path clean(s);
  std::error_code ec;
  if (asciiEqualFold(clean.filename().string(), "Logs")) {
    // The game writes into one sub-folder per launch, or directly into Logs (older clients).
    if (fs::exists(clean / "Power.log", ec)) return clean;
    if (!newestLogFile(clean, "Power").empty()) return clean;
    return {};
  }
  fs::path logs = clean / "Logs";
  // An installation is usable even while its Logs folder is empty; only a folder that is itself
  // named Logs must already hold a Power.log.
  if (fs::is_directory(logs, ec)) return logs;
  return {};
}

fs::path newestLogFile(const fs::path& logsDir, std::string_view baseName) {
  std::string fileName = absl::StrCat(asAbsl(baseName), ".log");
  std::error_code ec;
  fs::directory_iterator it(logsDir, ec);
  if (ec) return {};
  std::vector<fs::directory_entry> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.push_back(*it);
  }
  // Directory listings come in no fixed order; sorting by name makes the choice between equal
  // times repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });

  fs::path best;
  fs::file_time_type bestTime;
  for (const fs::directory_entry& e : entries) {
    if (!e.is_directory(ec)) continue;
    fs::path candidate = e.path() / fileName;
    fs::file_time_type t = fs::last_write_time(candidate, ec);
    // A sub-folder without this log fails here and is passed over.
    if (ec) continue;
    if (best.empty() || t > bestTime) {
      best = candidate;
      bestTime = t;
    }
  }
  if (!best.empty()) return best;
  fs::path direct = logsDir / fileName;
  if (fs::exists(direct, ec)) return direct;
  return {};
}

bool validLogScanDir(const fs::path& dir) { return !resolveLogsDir(dir).empty(); }

std::optional<absl::CivilSecond> launchTimeOf(const fs::path& logFile) {
  const std::string name = logFile.parent_path().filename().string();
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, end = 0;
  // %n stores the number of characters read and does not count towards the 6. Comparing it with
  // the length refuses a longer name: "Hearthstone_2026_03_29_20_15_00_old" has 35 characters, of
  // which 31 are read.
  if (std::sscanf(name.c_str(), "Hearthstone_%4d_%2d_%2d_%2d_%2d_%2d%n", &y, &mo, &d, &h, &mi, &s,
                  &end) != 6 ||
      static_cast<size_t>(end) != name.size()) {
    return std::nullopt;
  }
  const absl::CivilSecond t(y, mo, d, h, mi, s);
  // A name such as 2026_02_30 normalises to another day: not a launch the game wrote.
  if (t.year() != y || t.month() != mo || t.day() != d || t.hour() != h || t.minute() != mi ||
      t.second() != s) {
    return std::nullopt;
  }
  return t;
}

// Goes by the name alone, without looking at the disk: "/games/Hearthstone/Logs/" and
// "/games/Hearthstone" both give "/games/Hearthstone".
fs::path installationDirOf(const fs::path& dir) {
  std::string s = dir.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  fs::path clean(s);
  if (asciiEqualFold(clean.filename().string(), "Logs")) return clean.parent_path();
  return clean;
}

}  // namespace mirkle::gamelog

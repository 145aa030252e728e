#include "platform/file_chooser_model.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"

namespace mirkle::platform {

namespace fs = std::filesystem;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Reading order of two names: -1, 0 or 1. Digit runs compare by value (leading zeros dropped,
// then by length, then digit by digit), everything else by its ASCII-folded byte.
int compareNames(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      size_t ie = i;
      size_t je = j;
      while (ie < a.size() && isDigit(a[ie])) ++ie;
      while (je < b.size() && isDigit(b[je])) ++je;
      std::string_view da = a.substr(i, ie - i);
      std::string_view db = b.substr(j, je - j);
      da.remove_prefix(std::min(da.find_first_not_of('0'), da.size()));
      db.remove_prefix(std::min(db.find_first_not_of('0'), db.size()));
      if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
      if (int c = da.compare(db); c != 0) return c < 0 ? -1 : 1;
      i = ie;
      j = je;
      continue;
    }
    const auto ca = static_cast<unsigned char>(asciiLower(a[i]));
    const auto cb = static_cast<unsigned char>(asciiLower(b[j]));
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool isFolder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// "%2F"-style escapes of a file:// address decoded; a malformed escape stays as written.
std::string percentDecoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// `p` with "." and ".." resolved and no trailing separator (but the root's).
fs::path tidy(const fs::path& p) {
  fs::path n = p.lexically_normal();
  std::string s = n.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s.empty() ? fs::path(".") : fs::path(s);
}

}  // namespace

bool entryBefore(const ChooserEntry& a, const ChooserEntry& b) {
  if (a.folder != b.folder) return a.folder;
  if (int c = compareNames(a.name, b.name); c != 0) return c < 0;
  return a.name < b.name;
}

bool matchesFilters(std::string_view name, const std::vector<FileFilter>& filters) {
  if (filters.empty()) return true;
  for (const FileFilter& f : filters) {
    for (const std::string& ext : f.extensions) {
      if (name.size() > ext.size() + 1 && name[name.size() - ext.size() - 1] == '.' &&
          equalsIgnoringCase(name.substr(name.size() - ext.size()), ext)) {
        return true;
      }
    }
  }
  return false;
}

absl::StatusOr<std::vector<ChooserEntry>> listFolder(const fs::path& folder,
                                                     const ListOptions& options) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return absl::UnavailableError(absl::StrCat(folder.string(), ": ", ec.message()));
  std::vector<ChooserEntry> out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return absl::UnavailableError(absl::StrCat(folder.string(), ": ", ec.message()));
    std::string name = it->path().filename().string();
    if (!options.showHidden && name.starts_with('.')) continue;
    std::error_code typeEc;
    const fs::file_status st = it->status(typeEc);  // through links
    if (typeEc) continue;
    if (fs::is_directory(st)) {
      out.push_back({.name = std::move(name), .folder = true});
    } else if (fs::is_regular_file(st) && options.mode != ChooserMode::PickFolder &&
               matchesFilters(name, options.filters)) {
      out.push_back({.name = std::move(name), .folder = false});
    }
  }
  std::sort(out.begin(), out.end(), entryBefore);
  return out;
}

fs::path resolveTypedPath(std::string_view typed, const fs::path& current, const fs::path& home) {
  std::string_view t = trimmed(typed);
  std::string text;
  if (t.starts_with("file://")) {
    t.remove_prefix(7);
    // file://host/path: only this machine's files are reachable, so the host is dropped.
    const size_t slash = t.find('/');
    t = slash == std::string_view::npos ? std::string_view("/") : t.substr(slash);
    text = percentDecoded(t);
  } else {
    text = std::string(t);
  }
  if (text.empty()) return tidy(current);
  if (text == "~") return tidy(home);
  if (text.starts_with("~/")) return tidy(home / text.substr(2));
  fs::path p(text);
  return tidy(p.is_absolute() ? p : current / p);
}

ChooserStep stepFor(ChooserMode mode, const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (fs::is_directory(st)) return {.kind = ChooserStepKind::Enter, .path = path};
  if (fs::exists(st)) {
    switch (mode) {
      case ChooserMode::OpenFile:
        return {.kind = ChooserStepKind::Choose, .path = path};
      case ChooserMode::SaveFile:
        return {.kind = ChooserStepKind::Replace, .path = path};
      case ChooserMode::PickFolder:
        return {.kind = ChooserStepKind::NotAFolder, .path = path};
    }
  }
  if (mode == ChooserMode::SaveFile && isFolder(path.parent_path()) && !path.filename().empty()) {
    return {.kind = ChooserStepKind::Choose, .path = path};
  }
  return {.kind = ChooserStepKind::Missing, .path = path};
}

fs::path startFolder(const fs::path& preferred, const fs::path& home) {
  if (!preferred.empty() && preferred.is_absolute() && isFolder(preferred)) return tidy(preferred);
  if (!home.empty() && isFolder(home)) return tidy(home);
  return "/";
}

fs::path folderOfChoice(ChooserMode mode, const fs::path& chosen) {
  return mode == ChooserMode::PickFolder ? chosen : chosen.parent_path();
}

std::vector<ChooserPlace> chooserPlaces(const fs::path& home,
                                        const std::vector<fs::path>& winePrefixes) {
  std::vector<ChooserPlace> out;
  std::vector<fs::path> seen;
  auto add = [&](bool isHome, const fs::path& folder) {
    if (folder.empty() || !isFolder(folder)) return;
    std::error_code ec;
    fs::path real = fs::canonical(folder, ec);
    if (ec) real = folder;
    if (std::find(seen.begin(), seen.end(), real) != seen.end()) return;
    seen.push_back(real);
    out.push_back({.home = isHome, .folder = tidy(folder)});
  };
  add(true, home);
  for (const fs::path& prefix : winePrefixes) {
    add(false, isFolder(prefix / "drive_c") ? prefix / "drive_c" : prefix);
  }
  return out;
}

}  // namespace mirkle::platform

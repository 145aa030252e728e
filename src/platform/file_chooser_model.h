#pragma once

// The in-window file chooser's model, for desktops where no chooser of their own answers: what a
// folder shows and in which order, where a typed path leads, what accepting a path does, and
// where the chooser opens. The pages draw it; nothing here draws, and only listFolder,
// stepFor and the functions of places look at the disk.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/statusor.h"
#include "platform/file_dialogs.h"

namespace mirkle::platform {

enum class ChooserMode { OpenFile, SaveFile, PickFolder };

struct ChooserEntry {
  std::string name{};
  bool folder = false;

  bool operator==(const ChooserEntry&) const = default;
};

struct ListOptions {
  ChooserMode mode = ChooserMode::OpenFile;
  std::vector<FileFilter> filters{};  // files matching one of them; every file when empty
  bool showHidden = false;            // names starting with "."
};

// Whether `a` is listed before `b`: folders first, then names in reading order: letters without
// regard to case, runs of digits by their value ("Game 2" before "Game 10"), bytes breaking ties.
bool entryBefore(const ChooserEntry& a, const ChooserEntry& b);

// Whether the file name matches one of the filters' extensions (without regard to case); every
// name does when there are no filters.
bool matchesFilters(std::string_view name, const std::vector<FileFilter>& filters);

// What `folder` shows, sorted: its folders (symbolic links to folders too), and unless a folder is
// being picked its files that match the filters. Entries that are neither (sockets, broken links)
// are left out. An error when the folder cannot be listed.
absl::StatusOr<std::vector<ChooserEntry>> listFolder(const std::filesystem::path& folder,
                                                     const ListOptions& options);

// The path typed (or pasted) text names: "~" and "~/…" under `home`, a "file://" address as the
// path it names, a relative path under `current`; "." and ".." resolved by the text alone, and no
// trailing separator. Surrounding white space is dropped; empty text names `current`.
std::filesystem::path resolveTypedPath(std::string_view typed, const std::filesystem::path& current,
                                       const std::filesystem::path& home);

// What accepting a path means in a mode.
enum class ChooserStepKind {
  Enter,       // a folder, shown next (a folder is picked from inside it)
  Choose,      // the answer
  Replace,     // the answer once the user agrees to replace the file there
  Missing,     // nothing there (when saving: no folder to save into)
  NotAFolder,  // a file where a folder is being picked
};
struct ChooserStep {
  ChooserStepKind kind = ChooserStepKind::Enter;
  std::filesystem::path path{};

  bool operator==(const ChooserStep&) const = default;
};

// Looks at `path` and says what accepting it does: a folder is entered; an existing file is
// chosen when opening, replaced (after asking) when saving, and wrong when picking a folder; a
// missing name is chosen when saving into an existing folder.
ChooserStep stepFor(ChooserMode mode, const std::filesystem::path& path);

// Where a chooser opens: `preferred` (the request's folder or the one chosen last) when it is an
// existing folder, else `home` when it is, else the root.
std::filesystem::path startFolder(const std::filesystem::path& preferred,
                                  const std::filesystem::path& home);

// The folder a choice leaves the next chooser in: a picked folder itself, a file's folder.
std::filesystem::path folderOfChoice(ChooserMode mode, const std::filesystem::path& chosen);

// The chooser's places: the home folder, then the usual folders of games that exist (the drive_c
// of each Wine prefix given, else the prefix), each once.
struct ChooserPlace {
  bool home = false;
  std::filesystem::path folder{};

  bool operator==(const ChooserPlace&) const = default;
};
std::vector<ChooserPlace> chooserPlaces(const std::filesystem::path& home,
                                        const std::vector<std::filesystem::path>& winePrefixes);

}  // namespace mirkle::platform

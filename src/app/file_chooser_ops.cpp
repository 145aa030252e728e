#include "app/file_chooser_ops.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "app/path_text.h"
#include "app/settings_ops.h"
#include "gamelog/logdir.h"
#include "gamelog/wine_prefixes.h"
#include "locales/catalog_gen.h"

namespace mirkle {

namespace fs = std::filesystem;
using platform::ChooserEntry;
using platform::ChooserMode;
using platform::ChooserStep;
using platform::ChooserStepKind;

namespace {

// Runs `work` off the UI thread and hands its result to `apply` there, unless the chooser closed
// or looked again meanwhile.
template <typename Result>
void look(App& a, std::function<Result()> work, std::function<void(App&, Result)> apply) {
  FileChooserState& c = a.chooser;
  const uint64_t serial = ++c.serial;
  c.looking = true;
  auto deliver = [self = &a, serial, apply = std::move(apply)](Result r) {
    FileChooserState& now = self->chooser;
    if (!now.open || now.serial != serial) return;
    now.looking = false;
    apply(*self, std::move(r));
  };
  const bool started = a.host->runTask([self = &a, work, deliver](const std::stop_token&) {
    self->host->post([deliver, r = work()] { deliver(r); });
  });
  if (!started) deliver(work());
}

struct Listing {
  fs::path folder;
  absl::StatusOr<std::vector<ChooserEntry>> entries;
};

platform::ListOptions listOptions(const FileChooserState& c) {
  return {.mode = c.request.mode, .filters = c.request.filters, .showHidden = c.showHidden};
}

void applyListing(App& a, Listing listing) {
  FileChooserState& c = a.chooser;
  c.replacing.clear();
  if (!listing.entries.ok()) {
    c.problem = std::string(listing.entries.status().message());
    coverText(a, c.problem);
    // The first folder of all: shown empty, so that the places and the path field lead on.
    if (!c.folder.empty()) return;
    listing.entries = std::vector<ChooserEntry>{};
  } else {
    c.problem.clear();
  }
  c.folder = std::move(listing.folder);
  c.entries = *std::move(listing.entries);
  c.selected = -1;
  c.pathText = c.folder.string();
  c.scrollToTop = true;
  std::string names = c.pathText;
  for (const ChooserEntry& e : c.entries) names += e.name;
  coverText(a, names);
}

void finish(App& a, const fs::path& chosen) {
  FileChooserState& c = a.chooser;
  a.settings.ChooserFolder = platform::folderOfChoice(c.request.mode, chosen).string();
  save(a);
  ChosenPath done = std::move(c.onChosen);
  const uint64_t serial = c.serial;
  c = FileChooserState{};
  c.serial = serial;  // answers of looks still on their way stay dropped
  if (done) done(chosen);
}

void applyStep(App& a, const ChooserStep& step) {
  FileChooserState& c = a.chooser;
  switch (step.kind) {
    case ChooserStepKind::Enter:
      chooserShowFolder(a, step.path);
      return;
    case ChooserStepKind::Choose:
      finish(a, step.path);
      return;
    case ChooserStepKind::Replace:
      c.problem.clear();
      c.replacing = step.path;
      c.fileName = step.path.filename().string();
      return;
    case ChooserStepKind::Missing:
      c.problem = msg::ChooserMissing(shownFolder(step.path, c.home));
      break;
    case ChooserStepKind::NotAFolder:
      c.problem = msg::ChooserNotAFolder(shownFolder(step.path, c.home));
      break;
  }
  coverText(a, c.problem);
}

// Looks at what accepting `path` does, then does it.
void accept(App& a, const fs::path& path) {
  const ChooserMode mode = a.chooser.request.mode;
  look<ChooserStep>(
      a, [mode, path] { return platform::stepFor(mode, path); }, applyStep);
}

const ChooserEntry* selectedEntry(const FileChooserState& c) {
  if (c.selected < 0 || c.selected >= static_cast<int>(c.entries.size())) return nullptr;
  return &c.entries[static_cast<size_t>(c.selected)];
}

}  // namespace

void openFileChooser(App& a, FileChooserRequest request, ChosenPath onChosen) {
  FileChooserState& c = a.chooser;
  const uint64_t serial = c.serial;
  c = FileChooserState{};
  c.serial = serial;
  c.open = true;
  c.fileName = request.suggestedName;
  c.request = std::move(request);
  c.onChosen = std::move(onChosen);
  c.home = gamelog::userHomeDir();
  coverText(a, c.request.title + c.request.message + c.fileName);

  struct Opening {
    std::vector<platform::ChooserPlace> places;
    Listing listing;
  };
  look<Opening>(
      a,
      [home = c.home, last = fs::path(a.settings.ChooserFolder), options = listOptions(c)] {
        const gamelog::UserPlaces user = gamelog::currentUserPlaces();
        const fs::path start = platform::startFolder(last, home);
        return Opening{
            .places = platform::chooserPlaces(home, gamelog::findWinePrefixes(user)),
            .listing = {.folder = start, .entries = platform::listFolder(start, options)},
        };
      },
      [](App& app, Opening o) {
        std::string labels;
        for (const platform::ChooserPlace& p : o.places)
          labels += shownFolder(p.folder, app.chooser.home);
        coverText(app, labels);
        app.chooser.places = std::move(o.places);
        applyListing(app, std::move(o.listing));
      });
}

void chooseInWindowAfter(App& a, const absl::Status& failure, FileChooserRequest request,
                         ChosenPath onChosen,
                         const std::function<void(const absl::Status&)>& report) {
  if (!platform::isNoFileChooser(failure)) report(failure);
  openFileChooser(a, std::move(request), std::move(onChosen));
}

void chooserShowFolder(App& a, const fs::path& folder) {
  look<Listing>(
      a,
      [folder, options = listOptions(a.chooser)] {
        return Listing{.folder = folder, .entries = platform::listFolder(folder, options)};
      },
      applyListing);
}

void chooserAcceptTyped(App& a) {
  const FileChooserState& c = a.chooser;
  accept(a, platform::resolveTypedPath(c.pathText, c.folder, c.home));
}

void chooserAccept(App& a) {
  FileChooserState& c = a.chooser;
  const ChooserEntry* entry = selectedEntry(c);
  switch (c.request.mode) {
    case ChooserMode::PickFolder:
      finish(a, entry != nullptr && entry->folder ? c.folder / entry->name : c.folder);
      return;
    case ChooserMode::OpenFile:
      if (entry != nullptr) {
        chooserActivate(a, c.selected);
      } else if (c.pathText != c.folder.string()) {
        chooserAcceptTyped(a);
      }
      return;
    case ChooserMode::SaveFile:
      if (entry != nullptr && entry->folder) {
        chooserActivate(a, c.selected);
        return;
      }
      if (c.fileName.empty()) {
        c.problem = msg::ChooserNoName();
        return;
      }
      if (const fs::path target = platform::resolveTypedPath(c.fileName, c.folder, c.home);
          !c.replacing.empty() && target == c.replacing) {
        finish(a, target);
      } else {
        accept(a, target);
      }
      return;
  }
}

void chooserActivate(App& a, int index) {
  FileChooserState& c = a.chooser;
  c.selected = index;
  const ChooserEntry* entry = selectedEntry(c);
  if (entry == nullptr) return;
  const fs::path path = c.folder / entry->name;
  if (entry->folder) {
    chooserShowFolder(a, path);
  } else if (c.request.mode == ChooserMode::OpenFile) {
    finish(a, path);
  } else {
    accept(a, path);
  }
}

void chooserSelect(App& a, int index) {
  FileChooserState& c = a.chooser;
  c.selected = index;
  const ChooserEntry* entry = selectedEntry(c);
  // Saving: a file chosen in the list names the file to write.
  if (entry != nullptr && !entry->folder && c.request.mode == ChooserMode::SaveFile) {
    c.fileName = entry->name;
    c.replacing.clear();
  }
}

void chooserMoveSelection(App& a, int delta) {
  FileChooserState& c = a.chooser;
  const int n = static_cast<int>(c.entries.size());
  if (n == 0 || delta == 0) return;
  const int from = c.selected >= 0 ? c.selected : (delta > 0 ? -1 : n);
  chooserSelect(a, std::clamp(from + delta, 0, n - 1));
  c.revealSelected = true;
}

void chooserShowParent(App& a) {
  const FileChooserState& c = a.chooser;
  if (c.folder.empty() || c.folder == c.folder.root_path()) return;
  chooserShowFolder(a, c.folder.parent_path());
}

void chooserSetShowHidden(App& a, bool on) {
  a.chooser.showHidden = on;
  if (!a.chooser.folder.empty()) chooserShowFolder(a, a.chooser.folder);
}

void chooserCancel(App& a) {
  FileChooserState& c = a.chooser;
  const uint64_t serial = c.serial;
  c = FileChooserState{};
  c.serial = serial;
}

}  // namespace mirkle

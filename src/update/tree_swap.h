#pragma once

// Putting a verified release tree in place of the installed one so that a kill or a power cut at
// any step leaves a tree that starts, and keeping the old tree until the new program has started
// once and said so. Beside the installed tree R the swap uses R.update-new (the unpacked
// release), R.update-old (the tree it replaced), R.update-trash (a tree being removed, never
// put back) and R.update-journal (what the trees are and how far the swap got).
//
// Every step is written to the journal before it is taken, and every step looks at what the
// root holds before it acts, so a settle that is itself cut short is taken up where it stopped.
// The journal goes last, once what it spoke of is settled.

#include <filesystem>
#include <string>
#include <string_view>

#include "absl/status/status.h"

namespace mirkle {

// Syncs `tree` (its files and folders) and swaps it in for `root`. Afterwards `root` holds the
// new tree, the old one waits at root.update-old and the journal says the new tree has not
// started yet. An old tree or a trash left by an earlier update is removed first (an update is
// refused when that fails, or while an earlier swap is not settled). A failing step undoes the
// earlier ones: `root` is the old tree again.
absl::Status swapInTree(const std::filesystem::path& root, const std::filesystem::path& tree,
                        const std::string& version);

// Removes a tree of the updater's own (an unpacked release, an old tree), entry by entry:
// folders the user may not write or enter (0555, 0000) are opened up first. Nothing there is
// ever left behind for want of a permission the user has anyway; a failure is returned.
absl::Status removeOwnTree(const std::filesystem::path& tree);

enum class SettledSwap {
  Nothing,    // no swap was under way, or the running program is the one at the root
  StartRoot,  // the root now holds another program (the old one put back): start that one
};

// At every start of the one instance, before anything else (one stat when no swap is under
// way): finishes or undoes a swap that was cut short, or a rollback or confirmation that was;
// for the new tree's first start, notes the attempt; a later start of the new tree that never
// said it started puts the old tree back. A start that only hands over to a running instance
// must not call it.
SettledSwap settleTreeSwap(const std::filesystem::path& root, std::string_view runningVersion);

// The new program is up: the old tree and the journal go. A removal that fails is logged and
// tried again at the next start; the old tree is never put back after this.
void confirmTreeSwap(const std::filesystem::path& root, std::string_view runningVersion);

}  // namespace mirkle

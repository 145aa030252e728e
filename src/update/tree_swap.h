#pragma once

// Putting a verified release tree in place of the installed one so that a kill or a power cut at
// any step leaves a tree that starts, and keeping the old tree until the new program has started
// once and said so. Beside the installed tree R the swap uses R.update-new (the unpacked
// release), R.update-old (the tree it replaced) and R.update-journal (how far it got).

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "absl/status/status.h"

namespace mirkle {

// Called before each step of a swap with its number (0, 1, …); an error fails the swap there.
// For the tests' fault injection; the program passes none.
using SwapStepHook = std::function<absl::Status(int step)>;

// Syncs `tree` (its files and folders) and swaps it in for `root`. Afterwards `root` holds the
// new tree, the old one waits at root.update-old and the journal says the new tree has not
// started yet. A failing step undoes the earlier ones: `root` is the old tree again.
absl::Status swapInTree(const std::filesystem::path& root, const std::filesystem::path& tree,
                        const std::string& version, const SwapStepHook& beforeStep = {});

enum class SettledSwap {
  Nothing,     // no swap was under way, or this start is the new tree's first
  RolledBack,  // the old tree is back at the root: the caller starts it in place of this one
};

// At every start, before anything else (one stat when no swap is under way): finishes or undoes
// a swap that was cut short; for the new tree's first start, notes the attempt; a later start of
// the new tree that never said it started puts the old tree back.
SettledSwap settleTreeSwap(const std::filesystem::path& root, std::string_view runningVersion);

// The new program is up: the old tree and the journal go.
void confirmTreeSwap(const std::filesystem::path& root, std::string_view runningVersion);

}  // namespace mirkle

#pragma once

// `mirkle --self-check`: the program starts as far as main(), with every library it needs (the
// ones opened later too), says so in one line and exits. The updater runs it in a new tree
// before that tree may take the installed one's place: a program that cannot start (a library
// missing on this system) is never swapped in, since nothing could roll it back.

#include <filesystem>
#include <string>
#include <string_view>

#include "absl/status/status.h"

namespace mirkle {

inline constexpr char kSelfCheckFlag[] = "--self-check";

// The line the check prints for a program of `version`.
std::string selfCheckLine(std::string_view version);

// Runs `tree`/bin/mirkle --self-check (30 seconds at most): fine when it exits 0 having printed
// the line of `version`; otherwise an error saying what it did instead.
absl::Status selfCheckTree(const std::filesystem::path& tree, std::string_view version);

}  // namespace mirkle

#pragma once

// A point before each file operation of the steps that must survive a kill (an update's swap,
// its settling, a card package's switch), where a test injects a failure or ends the process to
// see what the next start finds. The program sets no hook: each call is one load and a compare.

#include <functional>
#include <string_view>

#include "absl/status/status.h"

namespace mirkle {

// Called with the operation's name ("write", "rename", "exchange", "remove", "sync", "mkdir",
// "link"); an error fails the operation with it.
using FileOpHook = std::function<absl::Status(std::string_view op)>;

// Set (or clear, with none) while no other thread runs such a step.
void setFileOpHook(FileOpHook hook);

// OK without a hook; else what the hook says.
absl::Status beforeFileOp(std::string_view op);

}  // namespace mirkle

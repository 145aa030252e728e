#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "absl/status/statusor.h"

namespace mirkle::locales {

// What a message argument needs from its caller: any text, an integer (numbers and plural
// counts) or a calendar day (long dates).
enum class ArgKind { kText, kNumber, kDate };

struct MessageParam {
  std::string name;
  ArgKind kind = ArgKind::kText;

  bool operator==(const MessageParam&) const = default;
};

// The named arguments of an ICU message pattern, in order of first appearance (arguments inside
// plural branches included). A plain `{x}` is text unless the same name is also used as a number
// or a date elsewhere in the pattern. Malformed patterns, numbered arguments (`{0}`), argument
// types this catalogue does not use, and a name used both as a number and as a date are errors.
// Shared by the build-time generator and the tests, so both read patterns the same way.
absl::StatusOr<std::vector<MessageParam>> messageArguments(std::string_view pattern);

// The branch selectors of every plural or select argument ("one", "other", "=0", ...), in order;
// empty for a malformed pattern.
std::vector<std::string> branchSelectors(std::string_view pattern);

}  // namespace mirkle::locales

/*
 * Works out which arguments an ICU message pattern takes and of what kind, and which branch
 * selectors it has. Both readings let ICU parse the pattern, then walk its parts, a flat list in
 * pattern order where the contents of a plural or select branch follow their selector, so one loop
 * without recursion reaches nested arguments too. A parse failure becomes an error status for the
 * arguments but an empty list for the selectors.
 */
#include "locales/message_args.h"

#include <algorithm>

#include <unicode/messagepattern.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"

namespace mirkle::locales {
namespace {

std::string toUtf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

absl::StatusOr<icu::MessagePattern> parsePattern(std::string_view pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  icu::MessagePattern parsed(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                 pattern.data(), static_cast<int32_t>(pattern.size()))),
                             &parseError, status);
  if (U_FAILURE(status)) {
    // The offset counts UTF-16 units of the converted string, so after non-ASCII text it differs
    // from the byte index in `pattern`.
    return absl::InvalidArgumentError(
        absl::StrCat("malformed message at offset ", parseError.offset, ": ", u_errorName(status)));
  }
  return parsed;
}

// The list is closed and case-sensitive: `{t, time}` and `{n, Number}` are errors here although
// ICU parses both.
absl::StatusOr<ArgKind> simpleKind(std::string_view type) {
  if (type == "number" || type == "spellout" || type == "ordinal" || type == "duration") {
    return ArgKind::kNumber;
  }
  if (type == "date") return ArgKind::kDate;
  return absl::InvalidArgumentError(absl::StrCat(
      "unsupported argument type \"", absl::string_view(type.data(), type.size()), "\""));
}

}  // namespace

absl::StatusOr<std::vector<MessageParam>> messageArguments(std::string_view pattern) {
  absl::StatusOr<icu::MessagePattern> parsed = parsePattern(pattern);
  if (!parsed.ok()) return parsed.status();
  const icu::MessagePattern& mp = *parsed;

  std::vector<MessageParam> args;
  const int32_t count = mp.countParts();
  for (int32_t i = 0; i < count; ++i) {
    const icu::MessagePattern::Part& part = mp.getPart(i);
    if (part.getType() != UMSGPAT_PART_TYPE_ARG_START || i + 1 >= count) continue;
    const icu::MessagePattern::Part& namePart = mp.getPart(i + 1);
    if (namePart.getType() != UMSGPAT_PART_TYPE_ARG_NAME) {
      return absl::InvalidArgumentError("numbered arguments are not supported; name them");
    }
    std::string name = toUtf8(mp.getSubstring(namePart));

    ArgKind kind = ArgKind::kText;
    switch (part.getArgType()) {
      case UMSGPAT_ARG_TYPE_NONE:
      case UMSGPAT_ARG_TYPE_SELECT:
        kind = ArgKind::kText;
        break;
      case UMSGPAT_ARG_TYPE_PLURAL:
      case UMSGPAT_ARG_TYPE_SELECTORDINAL:
      case UMSGPAT_ARG_TYPE_CHOICE:
        kind = ArgKind::kNumber;
        break;
      // For `{d, date, long}` the parts run start, name, type, style, so the type stands two after
      // the start; the style plays no role in the kind.
      case UMSGPAT_ARG_TYPE_SIMPLE: {
        if (i + 2 >= count || mp.getPart(i + 2).getType() != UMSGPAT_PART_TYPE_ARG_TYPE) {
          return absl::InvalidArgumentError(absl::StrCat("argument \"", name, "\" has no type"));
        }
        absl::StatusOr<ArgKind> k = simpleKind(toUtf8(mp.getSubstring(mp.getPart(i + 2))));
        if (!k.ok()) return k.status();
        kind = *k;
        break;
      }
    }

    // A text use gives way to a stricter one in either order: in `{n} of {n, plural, other {#}}` n
    // enters as kText and is raised to kNumber; the other way round, the later kText matches no
    // branch below and kNumber stays.
    auto it = std::find_if(args.begin(), args.end(),
                           [&](const MessageParam& a) { return a.name == name; });
    if (it == args.end()) {
      args.push_back({std::move(name), kind});
    } else if (it->kind == ArgKind::kText) {
      it->kind = kind;
    } else if (kind != ArgKind::kText && kind != it->kind) {
      return absl::InvalidArgumentError(
          absl::StrCat("argument \"", it->name, "\" is used both as a number and as a date"));
    }
  }
  return args;
}

std::vector<std::string> branchSelectors(std::string_view pattern) {
  absl::StatusOr<icu::MessagePattern> parsed = parsePattern(pattern);
  if (!parsed.ok()) return {};
  std::vector<std::string> selectors;
  for (int32_t i = 0; i < parsed->countParts(); ++i) {
    const icu::MessagePattern::Part& part = parsed->getPart(i);
    // Repeats are kept and nested selectors stand where they occur: `{n, plural, one {{g, select,
    // other {x}}} other {y}}` gives one, other, other.
    if (part.getType() == UMSGPAT_PART_TYPE_ARG_SELECTOR) {
      selectors.push_back(toUtf8(parsed->getSubstring(part)));
    }
  }
  return selectors;
}

}  // namespace mirkle::locales

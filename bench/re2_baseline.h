#pragma once

// The yardstick of the log parsing benchmarks: what a straightforward parser costs. The line
// pattern on every line and, on TAG_CHANGE lines, the tag pattern, both with RE2.

#include <re2/re2.h>

#include <string>
#include <string_view>

namespace mirkle::bench {

// True when the line is a TAG_CHANGE whose entity, tag and value were captured.
inline bool re2BaselineLine(std::string_view line) {
  static const RE2 linePattern(R"(^[DW] ([0-9:.]+) (.*)$)");
  static const RE2 tagPattern(R"(Entity=(.+?) tag=(\w+) value=(\w+))");
  std::string stamp, rest, entity, tag, value;
  if (!RE2::FullMatch(re2::StringPiece(line.data(), line.size()), linePattern, &stamp, &rest)) {
    return false;
  }
  return rest.find("TAG_CHANGE") != std::string::npos &&
         RE2::PartialMatch(rest, tagPattern, &entity, &tag, &value);
}

}  // namespace mirkle::bench

#pragma once

// A log's text cut into its lines as the game writes them ("\r" kept: the parser takes either
// form).

#include <string>
#include <vector>

namespace mirkle::test_support {

inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return out;
}

}  // namespace mirkle::test_support

#include "platform/button_layout.h"

#include <algorithm>

#include "absl/strings/ascii.h"
#include "absl/strings/str_split.h"

namespace mirkle::platform {
namespace {

std::optional<WindowButton> buttonNamed(absl::string_view name) {
  if (name == "minimize") return WindowButton::Minimize;
  if (name == "maximize") return WindowButton::Maximize;
  if (name == "close") return WindowButton::Close;
  return std::nullopt;
}

}  // namespace

ButtonLayout defaultButtonLayout() {
  return {.left = {},
          .right = {WindowButton::Minimize, WindowButton::Maximize, WindowButton::Close}};
}

ButtonLayout parseButtonLayout(std::optional<std::string_view> value) {
  if (!value) return defaultButtonLayout();
  ButtonLayout layout;
  // Without a colon every button sits at the left, as the window managers read it.
  const absl::string_view all(value->data(), value->size());
  const size_t colon = all.find(':');
  const absl::string_view sides[2] = {
      all.substr(0, colon), colon == absl::string_view::npos ? "" : all.substr(colon + 1)};
  std::vector<WindowButton> seen;
  for (int side = 0; side < 2; ++side) {
    for (absl::string_view name : absl::StrSplit(sides[side], ',')) {
      const std::optional<WindowButton> b = buttonNamed(absl::StripAsciiWhitespace(name));
      if (!b || std::find(seen.begin(), seen.end(), *b) != seen.end()) continue;
      seen.push_back(*b);
      (side == 0 ? layout.left : layout.right).push_back(*b);
    }
  }
  return seen.empty() ? defaultButtonLayout() : layout;
}

}  // namespace mirkle::platform

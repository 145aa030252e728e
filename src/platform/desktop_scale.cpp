#include "platform/desktop_scale.h"

#include <algorithm>
#include <cmath>

#include "absl/strings/ascii.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_split.h"

namespace mirkle::platform {
namespace {

constexpr double kMinScale = 0.5;
constexpr double kMaxScale = 4;

// A number from outside within [lo, hi]; anything else is not said.
std::optional<double> numberIn(const std::optional<std::string>& text, double lo, double hi) {
  double v = 0;
  if (!text || !absl::SimpleAtod(absl::StripAsciiWhitespace(*text), &v) || !std::isfinite(v) ||
      v < lo || v > hi) {
    return std::nullopt;
  }
  return v;
}

}  // namespace

double desktopScale(const DesktopScaleHints& h) {
  const double given = h.textScalingFactor.value_or(0);
  const bool textSaid = std::isfinite(given) && given >= 0.5 && given <= 3;
  const double text = textSaid ? given : 1;
  const double dpiScale = numberIn(h.gdkDpiScale, 0.25, 4).value_or(1);
  double scale = text * dpiScale;
  if (!h.logicalPoints) {
    // GTK takes only a whole window scale.
    std::optional<double> whole = numberIn(h.gdkScale, 1, 4);
    if (whole && *whole != std::floor(*whole)) whole.reset();
    const std::optional<double> dpi = numberIn(h.xftDpi, 24, 960);
    scale = (dpi ? *dpi / 96 : text) * whole.value_or(1) * dpiScale;
  }
  return std::clamp(scale, kMinScale, kMaxScale);
}

std::optional<std::string> xftDpiOf(std::string_view resources) {
  std::optional<std::string> found;
  // One resource a line, "name:\tvalue"; a later line overrides an earlier one, as xrdb merges.
  for (absl::string_view line :
       absl::StrSplit(absl::string_view(resources.data(), resources.size()), '\n')) {
    const size_t colon = line.find(':');
    if (colon == absl::string_view::npos) continue;
    if (absl::StripAsciiWhitespace(line.substr(0, colon)) != "Xft.dpi") continue;
    found = std::string(absl::StripAsciiWhitespace(line.substr(colon + 1)));
  }
  return found;
}

int interfaceSizeOrDefault(int percent) {
  return percent >= kInterfaceSizeMin && percent <= kInterfaceSizeMax ? percent
                                                                      : kInterfaceSizeDefault;
}

int steppedInterfaceSize(int percent, int direction) {
  const int from = interfaceSizeOrDefault(percent);
  // Off the grid (a size typed into the file), a step lands on the grid's next line that way.
  const int below = from / kInterfaceSizeStep * kInterfaceSizeStep;
  int next = direction > 0 ? below + kInterfaceSizeStep
                           : (below == from ? from - kInterfaceSizeStep : below);
  return std::clamp(next, kInterfaceSizeMin, kInterfaceSizeMax);
}

float interfaceScale(double desktop, int sizePercent) {
  const double s = desktop * interfaceSizeOrDefault(sizePercent) / 100.0;
  return static_cast<float>(std::round(std::clamp(s, kMinScale, kMaxScale) * 100) / 100);
}

}  // namespace mirkle::platform

// The progress bar, determinate and indeterminate.

#include <algorithm>
#include <cmath>

#include "ui/animation.h"
#include "ui/draw_util.h"
#include "ui/widgets.h"

namespace mirkle::ui {
namespace {

constexpr float kHeight = 6;
constexpr float kStripeShare = 0.3f;  // of the track's width
constexpr double kSweepSeconds = 1.4;

}  // namespace

using detail::styled;

void progressBar(const char* id, float fraction) {
  const Theme& theme = currentTheme();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::PushID(id);
  ImGui::Dummy(ImVec2(width, kHeight));
  ImGui::PopID();
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float radius = kHeight / 2;
  dl->AddRectFilled(min, max, styled(theme.SurfacePressed), radius);
  float from = 0, to = 0;
  if (fraction >= 0) {
    to = width * std::clamp(fraction, 0.0f, 1.0f);
  } else {
    // The stripe enters at the left and leaves at the right, over and over.
    const double phase = std::fmod(ImGui::GetTime(), kSweepSeconds) / kSweepSeconds;
    const float stripe = width * kStripeShare;
    const float start = static_cast<float>(phase) * (width + stripe) - stripe;
    from = std::max(start, 0.0f);
    to = std::min(start + stripe, width);
    keepAnimating();
  }
  if (to - from >= 1) {
    dl->AddRectFilled(ImVec2(min.x + from, min.y), ImVec2(min.x + to, max.y), styled(theme.Accent),
                      radius);
  }
}

}  // namespace mirkle::ui

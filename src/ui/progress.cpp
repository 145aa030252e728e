// The progress bar, determinate and indeterminate, and the spinner.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/animation.h"
#include "ui/draw_util.h"
#include "ui/widgets.h"

namespace mirkle::ui {
namespace {

constexpr float kHeight = 6;
constexpr float kStripeShare = 0.3f;  // of the track's width
constexpr double kSweepSeconds = 1.4;
constexpr double kTurnSeconds = 0.9;  // one turn of the spinner's arc

}  // namespace

using detail::styled;

// A fraction of 0 or more fills that share of the track, capped at the full width; a negative one
// selects the moving stripe.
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
    // On a track of 200 the stripe is 60 wide and its start runs from -60 to 200; at half phase it
    // covers 70 to 130. The two lines below trim the part outside the track.
    const float start = static_cast<float>(phase) * (width + stripe) - stripe;
    from = std::max(start, 0.0f);
    to = std::min(start + stripe, width);
    keepAnimating();
  }
  // Slivers narrower than one unit are skipped, as at the very start and end of a sweep.
  if (to - from >= 1) {
    dl->AddRectFilled(ImVec2(min.x + from, min.y), ImVec2(min.x + to, max.y), styled(theme.Accent),
                      radius);
  }
}

void spinner(float size) {
  ImGui::Dummy(ImVec2(size, size));
  const ImVec2 min = ImGui::GetItemRectMin();
  // The stroke is 2 thick and centred on the radius, so the inset keeps it inside the item: size
  // 16 gives radius 6.5 and an outer edge at 7.5.
  const float radius = size / 2 - 1.5f;
  const ImVec2 centre(min.x + size / 2, min.y + size / 2);
  constexpr float kPi = std::numbers::pi_v<float>;
  // The remainder is taken in double before narrowing, so the motion stays smooth however large
  // the running time grows.
  const auto start =
      static_cast<float>(std::fmod(ImGui::GetTime(), kTurnSeconds) / kTurnSeconds) * 2 * kPi;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PathArcTo(centre, radius, 0, 2 * kPi, 24);
  dl->PathStroke(styled(currentTheme().SurfacePressed), 0, 2);
  dl->PathArcTo(centre, radius, start, start + kPi * 1.4f, 16);
  dl->PathStroke(styled(currentTheme().Accent), 0, 2);
  keepAnimating();
}

}  // namespace mirkle::ui

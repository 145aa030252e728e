#include "ui/measured.h"

#include <cmath>

#include "ui/animation.h"

namespace mirkle::ui {

bool catchUp(float shown, float measured, float tolerance) {
  if (std::abs(measured - shown) <= tolerance) return false;
  keepAnimating();
  return true;
}

bool keepMeasured(float& kept, float measured) {
  const bool asked = catchUp(kept, measured);
  kept = measured;
  return asked;
}

}  // namespace mirkle::ui

// mirkle: a desktop companion for Hearthstone Battlegrounds.

#include "app/startup.h"
#include "pages/views.h"
#include "platform/log.h"

int main() {
  absl::StatusOr<std::unique_ptr<mirkle::Mirkle>> m = mirkle::Mirkle::start(mirkle::mirkleViews());
  if (!m.ok()) {
    if (absl::IsAlreadyExists(m.status())) {
      mirkle::logf("mirkle is already running; showing its window");
      return 0;
    }
    mirkle::logf("{}", m.status());
    return 1;
  }
  (*m)->run();
  return 0;
}

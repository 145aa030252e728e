// mirkle: a desktop companion for Hearthstone Battlegrounds.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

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
  const bool restart = (*m)->state().update.restart;
  const std::filesystem::path next = (*m)->state().update.config.installRoot / "bin" / "mirkle";
  m->reset();  // every service stopped and the instance lock released before the new one starts
  if (restart) {
    ::execl(next.c_str(), next.c_str(), static_cast<char*>(nullptr));
    mirkle::logf("restart into {}: {}", next.string(), std::strerror(errno));
    return 1;
  }
  return 0;
}

// mirkle: a desktop companion for Hearthstone Battlegrounds.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "app/app_info.h"
#include "app/startup.h"
#include "pages/views.h"
#include "platform/curl_library.h"
#include "platform/log.h"
#include "update/self_check.h"
#include "update/tree_swap.h"
#include "update/updater.h"

namespace {

// Every library the program needs is loaded by now but libcurl, which is opened at the first
// request: it is opened here too.
int selfCheck() {
  absl::StatusOr<const mirkle::CurlLibrary*> curl = mirkle::curlLibrary();
  if (!curl.ok()) {
    mirkle::logf("self-check: {}", curl.status());
    return 1;
  }
  std::fputs(mirkle::selfCheckLine(mirkle::kAppVersion).c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == mirkle::kSelfCheckFlag) return selfCheck();
  std::error_code ec;
  const std::filesystem::path root =
      mirkle::installRootOf(std::filesystem::read_symlink("/proc/self/exe", ec));
  // An update cut short, or a new version that never came up, is settled before anything else,
  // by the one instance only: a start that hands over to a running window changes nothing.
  bool startRoot = false;
  auto settle = [&] {
    if (!ec &&
        mirkle::settleTreeSwap(root, mirkle::kAppVersion) == mirkle::SettledSwap::StartRoot) {
      startRoot = true;
      return absl::AbortedError("the installed tree holds another version");
    }
    return absl::OkStatus();
  };
  absl::StatusOr<std::unique_ptr<mirkle::Mirkle>> m =
      mirkle::Mirkle::start(mirkle::mirkleViews(), {}, settle);
  if (startRoot) {
    // The instance lock went with the failed start; the program at the root takes over.
    const std::filesystem::path program = root / "bin" / "mirkle";
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    mirkle::logf("start {}: {}", program.string(), std::strerror(errno));
    return 1;
  }
  if (!m.ok()) {
    if (absl::IsAlreadyExists(m.status())) {
      mirkle::logf("mirkle is already running; showing its window");
      return 0;
    }
    mirkle::logf("{}", m.status());
    return 1;
  }
  // Up with its window and services: a new version says so, and the one it replaced goes.
  if (!ec) mirkle::confirmTreeSwap(root, mirkle::kAppVersion);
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

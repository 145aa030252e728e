#include "app/open_link.h"

#include <utility>

#include "platform/log.h"
#include "platform/open_url.h"

namespace mirkle {

void openLink(App& a, std::string url) {
  // The task's stop ends a hung opener when the app quits.
  a.host->runTask([url = std::move(url)](const std::stop_token& stop) {
    if (absl::Status st = platform::openInBrowser(url, stop); !st.ok()) {
      logf("opening a link failed: {}", st);
    }
  });
}

}  // namespace mirkle

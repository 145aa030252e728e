#include "app/open_link.h"

#include <utility>

#include "platform/log.h"
#include "platform/open_url.h"

namespace mirkle {

void openLink(app& a, std::string url) {
  if (!a.runTask) return;
  // The task's stop ends a hung opener when the app quits.
  a.runTask([url = std::move(url)](const std::stop_token& stop) {
    if (absl::Status st = platform::openInBrowser(url, stop); !st.ok()) {
      logf("打开外部链接失败: {}", st);
    }
  });
}

}  // namespace mirkle

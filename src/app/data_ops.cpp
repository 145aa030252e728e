#include "app/data_ops.h"

#include "data/data_service.h"

namespace mirkle {

void ensureLocalePackage(app& a) {
  if (!a.data || !a.runTask) return;
  a.runTask([data = a.data, post = a.post](const std::stop_token&) {
    DataStatus status = data->GetStatus();
    if (status.State != kStateEmpty && status.State != kStateInvalid) return;
    data->Download();
    if (post) post([] {});
  });
}

}  // namespace mirkle

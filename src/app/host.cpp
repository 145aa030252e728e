#include "app/host.h"

namespace mirkle {

Host& nullHost() {
  // Stateless, so one instance serves every record that has no host of its own.
  static NullHost host;
  return host;
}

}  // namespace mirkle

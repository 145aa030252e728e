#pragma once

#include <cstring>
#include "absl/strings/string_view.h"

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"

namespace mirkle {

// A status for a failed system call: the code that matches errno, the context and the
// system's own text ("open /x: No such file or directory").
inline absl::Status errnoError(int err, absl::string_view what) {
  return absl::Status(absl::ErrnoToStatusCode(err), absl::StrCat(what, ": ", std::strerror(err)));
}

}  // namespace mirkle

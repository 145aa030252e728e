#pragma once

// The dates of the data page as people read them.

#include <string>
#include <string_view>

#include "absl/time/time.h"

namespace mirkle {

// An HTTP date ("Tue, 08 Dec 2026 10:00:00 GMT") as the long date of the interface language,
// on its day in `zone`; "—" for an empty text; any other text as it stands.
std::string formatDate(std::string_view text, absl::TimeZone zone = absl::LocalTimeZone());

// An RFC 3339 time as "2026-12-14 09:05:00" in the offset it was written with; "—" for an empty
// text; any other text as it stands.
std::string formatDateTime(std::string_view text);

}  // namespace mirkle

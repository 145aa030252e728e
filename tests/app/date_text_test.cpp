#include "app/date_text.h"

#include <gtest/gtest.h>

#include "locales/catalog.h"

namespace mirkle {
namespace {

TEST(DateText, HttpDatesBecomeLongDatesAndTheRestStands) {
  locales::setCurrentLanguage("en");
  const absl::TimeZone utc = absl::UTCTimeZone();
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"", "—"},
           {"Tue, 08 Dec 2026 10:00:00 GMT", "December 8, 2026"},
           {"Tue, 08 Dec 2026 23:30:00 GMT", "December 8, 2026"},
           {"2026-12-08", "2026-12-08"},                                        // not an HTTP date
           {"Tue, 31 Feb 2026 10:00:00 GMT", "Tue, 31 Feb 2026 10:00:00 GMT"},  // no such day
           {"Tue, 08 Dec 2026 10:00:00 GMT trailing", "Tue, 08 Dec 2026 10:00:00 GMT trailing"},
       }) {
    EXPECT_EQ(formatDate(c.in, utc), c.out) << c.in;
  }
  // The day in the user's zone: late evening in universal time is the next day in Shanghai.
  EXPECT_EQ(formatDate("Tue, 08 Dec 2026 23:30:00 GMT", absl::FixedTimeZone(8 * 3600)),
            "December 9, 2026");
  locales::setCurrentLanguage("ja");
  EXPECT_EQ(formatDate("Tue, 08 Dec 2026 10:00:00 GMT", utc), "2026年12月8日");
  locales::setCurrentLanguage("en");
}

TEST(DateText, Rfc3339TimesKeepTheirOffset) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"", "—"},
           {"2026-12-14T09:05:00+08:00", "2026-12-14 09:05:00"},
           {"2026-12-14T01:05:00Z", "2026-12-14 01:05:00"},
           {"2026-12-14T09:05:00.250-05:00", "2026-12-14 09:05:00"},
           {"yesterday", "yesterday"},
           {"2026-12-14 09:05:00", "2026-12-14 09:05:00"},  // not RFC 3339: shown as it stands
       }) {
    EXPECT_EQ(formatDateTime(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace mirkle

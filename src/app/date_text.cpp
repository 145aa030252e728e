#include "app/date_text.h"

#include <array>
#include <cstdio>
#include <string>

#include "absl/strings/match.h"
#include "locales/catalog_gen.h"

namespace mirkle {

namespace {

constexpr char kNone[] = "—";

// The RFC 1123 form HTTP uses: weekday, day, month name, year, time and zone name.
bool parseHttpDate(const std::string& text, absl::Time* out) {
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char weekday[4] = {};
  char month[4] = {};
  char zone[6] = {};
  int day = 0, year = 0, hour = 0, minute = 0, second = 0, end = 0;
  if (std::sscanf(text.c_str(), "%3[A-Za-z], %2d %3[A-Za-z] %4d %2d:%2d:%2d %5[A-Z]%n", weekday,
                  &day, month, &year, &hour, &minute, &second, zone, &end) != 8 ||
      static_cast<size_t>(end) != text.size()) {
    return false;
  }
  // Only the names HTTP dates carry: universal time.
  if (std::string(zone) != "GMT" && std::string(zone) != "UTC") return false;
  int m = 0;
  while (m < 12 && !absl::EqualsIgnoreCase(month, kMonths[static_cast<size_t>(m)])) ++m;
  if (m == 12) return false;
  const absl::CivilSecond civil(year, m + 1, day, hour, minute, second);
  // A day such as 31 Feb normalises to another: not a date.
  if (civil.day() != day || civil.hour() != hour || civil.minute() != minute ||
      civil.second() != second) {
    return false;
  }
  *out = absl::FromCivil(civil, absl::UTCTimeZone());
  return true;
}

}  // namespace

std::string formatDate(std::string_view text, absl::TimeZone zone) {
  if (text.empty()) return kNone;
  absl::Time t;
  if (!parseHttpDate(std::string(text), &t)) return std::string(text);
  return msg::DataDateValue(absl::ToCivilDay(t, zone));
}

std::string formatDateTime(std::string_view text) {
  if (text.empty()) return kNone;
  absl::Time t;
  std::string err;
  if (!absl::ParseTime(absl::RFC3339_full, std::string(text), &t, &err)) return std::string(text);
  // The date and time as written, in the offset they were written with.
  return std::string(text.substr(0, 10)) + " " + std::string(text.substr(11, 8));
}

}  // namespace mirkle

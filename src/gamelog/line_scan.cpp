#include "gamelog/line_scan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <re2/re2.h>

#include "absl/strings/numbers.h"
#include "absl/strings/string_view.h"

namespace mirkle::linescan {
namespace {

constexpr size_t npos = std::string_view::npos;

// ---- Expressions ------------------------------------------------------------------------

constexpr std::string_view kPatterns[] = {
    R"(^[DW] ([0-9:.]+) (.*)$)",
    R"(Entity=(.+?) tag=(\w+) value=(\w+))",
    R"(tag=(\w+) value=(\w+))",
    R"(\bid=(\d+))",
    R"(FULL_ENTITY[^\[]*?ID=(\d+))",
    R"(CardID=(\S*))",
    R"(Updating Entity=(.+?) CardID=(\S*))",
    R"(PlayerID=(\d+), PlayerName=(.+))",
    R"(GameType=(\S+))",
    R"(Player=(\S+))",
    R"(EntityID=(\d+))",
    R"(Player EntityID=(\d+) PlayerID=(\d+)(?: GameAccountId=\[hi=(\d+))?)",
    R"(prevMode=(\w+).*currMode=(\w+))",
};
static_assert(std::size(kPatterns) == static_cast<size_t>(LogPattern::count));

// Logs hold text in any encoding and junk bytes; Latin-1 makes every byte one character so a
// pattern never trips over invalid UTF-8.
RE2::Options latin1() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  return o;
}

const RE2& compiled(LogPattern p) {
  static const auto* all = [] {
    auto* res = new std::array<std::optional<RE2>, std::size(kPatterns)>();
    for (size_t i = 0; i < std::size(kPatterns); ++i) {
      (*res)[i].emplace(re2::StringPiece(kPatterns[i].data(), kPatterns[i].size()), latin1());
    }
    return res;
  }();
  return *(*all)[static_cast<size_t>(p)];
}

// ---- Character classes ------------------------------------------------------------------

struct ClassTable {
  bool word[256] = {};   // \w
  bool digit[256] = {};  // \d
  bool space[256] = {};  // \s
  bool stamp[256] = {};  // [0-9:.]
};

constexpr ClassTable makeClasses() {
  ClassTable t;
  for (int c = '0'; c <= '9'; ++c) t.word[c] = t.digit[c] = t.stamp[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) t.word[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) t.word[c] = true;
  t.word[static_cast<unsigned char>('_')] = true;
  for (char c : {'\t', '\n', '\f', '\r', ' '}) t.space[static_cast<unsigned char>(c)] = true;
  t.stamp[static_cast<unsigned char>(':')] = t.stamp[static_cast<unsigned char>('.')] = true;
  return t;
}
constexpr ClassTable kClasses = makeClasses();

bool isWord(char c) { return kClasses.word[static_cast<unsigned char>(c)]; }
bool isDigit(char c) { return kClasses.digit[static_cast<unsigned char>(c)]; }
bool isSpace(char c) { return kClasses.space[static_cast<unsigned char>(c)]; }
bool isNotSpace(char c) { return !isSpace(c); }
bool isStamp(char c) { return kClasses.stamp[static_cast<unsigned char>(c)]; }

// End of the run of characters of a class starting at `from`.
template <bool (*in)(char)>
size_t runEnd(std::string_view s, size_t from) {
  while (from < s.size() && in(s[from])) ++from;
  return from;
}

bool hasAt(std::string_view s, size_t at, std::string_view what) {
  return at <= s.size() && s.substr(at).starts_with(what);
}

// The first `c` at or after `from`, or the end of the text.
size_t findOrEnd(std::string_view s, char c, size_t from) {
  size_t at = s.find(c, from);
  return at == npos ? s.size() : at;
}

// ---- Stamps -----------------------------------------------------------------------------

struct StampSplit {
  std::string_view hours, minutes, seconds;
};

// Split at ":" into at most three parts; exactly three (the last without ":") are wanted.
std::optional<StampSplit> splitStamp(std::string_view s) {
  size_t a = s.find(':');
  if (a == npos) return std::nullopt;
  size_t b = s.find(':', a + 1);
  if (b == npos) return std::nullopt;
  std::string_view sec = s.substr(b + 1);
  if (sec.find(':') != npos) return std::nullopt;
  return StampSplit{s.substr(0, a), s.substr(a + 1, b - a - 1), sec};
}

std::optional<absl::Duration> combine(int64_t hours, int64_t minutes, double seconds) {
  if (hours > 23 || minutes > 59 || !(seconds >= 0 && seconds < 60)) return std::nullopt;
  int64_t nanos = hours * 3'600'000'000'000 + minutes * 60'000'000'000 +
                  static_cast<int64_t>(std::trunc(seconds * 1e9));
  return absl::Nanoseconds(nanos);
}

// A decimal integer of digits only; values past 99 all read as 100, which every caller rejects.
std::optional<int64_t> smallDigits(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (!isDigit(c)) return std::nullopt;
    v = std::min<int64_t>(v * 10 + (c - '0'), 100);
  }
  return v;
}

std::optional<int64_t> digitsAtoi(std::string_view s) {
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (!isDigit(c)) return std::nullopt;
  }
  int64_t v = 0;
  if (!absl::SimpleAtoi(absl::string_view(s.data(), s.size()), &v)) return std::nullopt;
  return v;
}

}  // namespace

std::string_view patternText(LogPattern p) { return kPatterns[static_cast<size_t>(p)]; }

std::optional<Captures> reMatch(LogPattern p, std::string_view text) {
  const RE2& re = compiled(p);
  re2::StringPiece in(text.data(), text.size());
  re2::StringPiece groups[4];
  const int n = 1 + re.NumberOfCapturingGroups();
  const auto anchor = p == LogPattern::line ? RE2::ANCHOR_BOTH : RE2::UNANCHORED;
  if (n > 4 || !re.Match(in, 0, in.size(), anchor, groups, n)) return std::nullopt;
  Captures out;
  for (int i = 1; i < n; ++i) out[i - 1] = std::string_view(groups[i].data(), groups[i].size());
  return out;
}

// ---- Scanners ---------------------------------------------------------------------------

std::optional<LineParts> scanLine(std::string_view line) {
  if (line.size() < 2 || (line[0] != 'D' && line[0] != 'W') || line[1] != ' ') {
    return std::nullopt;
  }
  // The stamp class holds no blank, so the stamp is the whole run and a blank must follow it.
  size_t end = runEnd<isStamp>(line, 2);
  if (end == 2 || end == line.size() || line[end] != ' ') return std::nullopt;
  std::string_view payload = line.substr(end + 1);
  if (std::memchr(payload.data(), '\n', payload.size()) != nullptr) return std::nullopt;
  return LineParts{line.substr(2, end - 2), payload};
}

std::optional<TagChangeParts> scanTagChange(std::string_view s) {
  size_t from = 0;
  while (true) {
    size_t at = s.find("Entity=", from);
    if (at == npos) return std::nullopt;
    const size_t start = at + 7;
    // `.+?` cannot cross a "\n"; a later "Entity=" before that "\n" only has fewer candidate
    // ends than this one, so a failure here skips the whole stretch.
    const size_t stretchEnd = findOrEnd(s, '\n', start);
    for (size_t q = s.find(" tag=", start + 1); q != npos && q < stretchEnd;
         q = s.find(" tag=", q + 1)) {
      size_t tagEnd = runEnd<isWord>(s, q + 5);
      if (tagEnd == q + 5 || !hasAt(s, tagEnd, " value=")) continue;
      size_t valueEnd = runEnd<isWord>(s, tagEnd + 7);
      if (valueEnd == tagEnd + 7) continue;
      return TagChangeParts{s.substr(start, q - start), s.substr(q + 5, tagEnd - q - 5),
                            s.substr(tagEnd + 7, valueEnd - tagEnd - 7)};
    }
    if (stretchEnd == s.size()) return std::nullopt;
    from = stretchEnd + 1;
  }
}

std::optional<TagParts> scanTagLine(std::string_view s) {
  for (size_t at = s.find("tag="); at != npos; at = s.find("tag=", at + 1)) {
    size_t tagEnd = runEnd<isWord>(s, at + 4);
    if (tagEnd == at + 4 || !hasAt(s, tagEnd, " value=")) continue;
    size_t valueEnd = runEnd<isWord>(s, tagEnd + 7);
    if (valueEnd == tagEnd + 7) continue;
    return TagParts{s.substr(at + 4, tagEnd - at - 4), s.substr(tagEnd + 7, valueEnd - tagEnd - 7)};
  }
  return std::nullopt;
}

std::optional<std::string_view> scanBracketId(std::string_view s) {
  for (size_t at = s.find("id="); at != npos; at = s.find("id=", at + 1)) {
    if (at > 0 && isWord(s[at - 1])) continue;  // \b before a word character
    size_t end = runEnd<isDigit>(s, at + 3);
    if (end > at + 3) return s.substr(at + 3, end - at - 3);
  }
  return std::nullopt;
}

std::optional<std::string_view> scanFullEntityId(std::string_view s) {
  size_t from = 0;
  while (true) {
    size_t at = s.find("FULL_ENTITY", from);
    if (at == npos) return std::nullopt;
    const size_t start = at + 11;
    // As for tag changes: `[^\[]*?` cannot cross a "[", and a later "FULL_ENTITY" before it
    // has no candidate this one lacks.
    const size_t stretchEnd = findOrEnd(s, '[', start);
    for (size_t q = s.find("ID=", start); q != npos && q < stretchEnd; q = s.find("ID=", q + 1)) {
      size_t end = runEnd<isDigit>(s, q + 3);
      if (end > q + 3) return s.substr(q + 3, end - q - 3);
    }
    if (stretchEnd == s.size()) return std::nullopt;
    from = stretchEnd + 1;
  }
}

std::optional<std::string_view> scanCardId(std::string_view s) {
  size_t at = s.find("CardID=");
  if (at == npos) return std::nullopt;
  return s.substr(at + 7, runEnd<isNotSpace>(s, at + 7) - at - 7);
}

std::optional<UpdatingParts> scanUpdating(std::string_view s) {
  size_t from = 0;
  while (true) {
    size_t at = s.find("Updating Entity=", from);
    if (at == npos) return std::nullopt;
    const size_t start = at + 16;
    const size_t stretchEnd = findOrEnd(s, '\n', start);
    // `\S*` may be empty, so the first " CardID=" within the stretch ends the entity text.
    size_t q = s.find(" CardID=", start + 1);
    if (q != npos && q < stretchEnd) {
      size_t end = runEnd<isNotSpace>(s, q + 8);
      return UpdatingParts{s.substr(start, q - start), s.substr(q + 8, end - q - 8)};
    }
    if (stretchEnd == s.size()) return std::nullopt;
    from = stretchEnd + 1;
  }
}

std::optional<Captures> scanAs(LogPattern p, std::string_view text) {
  auto one = [](std::optional<std::string_view> v) -> std::optional<Captures> {
    if (!v) return std::nullopt;
    return Captures{*v};
  };
  switch (p) {
    case LogPattern::line:
      if (auto m = scanLine(text)) return Captures{m->stamp, m->payload};
      return std::nullopt;
    case LogPattern::tagChange:
      if (auto m = scanTagChange(text)) return Captures{m->entity, m->tag, m->value};
      return std::nullopt;
    case LogPattern::tagLine:
      if (auto m = scanTagLine(text)) return Captures{m->tag, m->value};
      return std::nullopt;
    case LogPattern::bracketId:
      return one(scanBracketId(text));
    case LogPattern::fullEntityId:
      return one(scanFullEntityId(text));
    case LogPattern::cardId:
      return one(scanCardId(text));
    case LogPattern::updating:
      if (auto m = scanUpdating(text)) return Captures{m->entity, m->cardID};
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// ---- Stamps -----------------------------------------------------------------------------

std::optional<absl::Duration> stampTimeOfDayGeneral(std::string_view stamp) {
  auto parts = splitStamp(stamp);
  if (!parts) return std::nullopt;
  auto hours = digitsAtoi(parts->hours);
  auto minutes = digitsAtoi(parts->minutes);
  std::string_view sec = parts->seconds;
  double seconds = 0;
  if (!hours || !minutes || sec.empty() || sec == "." ||
      !absl::SimpleAtod(absl::string_view(sec.data(), sec.size()), &seconds)) {
    return std::nullopt;
  }
  return combine(*hours, *minutes, seconds);
}

std::optional<absl::Duration> stampTimeOfDay(std::string_view stamp) {
  auto parts = splitStamp(stamp);
  if (!parts) return std::nullopt;
  auto hours = smallDigits(parts->hours);
  auto minutes = smallDigits(parts->minutes);
  if (!hours || !minutes) return std::nullopt;
  // Seconds as "digits" or "digits.digits" with at most 15 digits in all: the digits as one
  // integer below 2^53 and a power of ten up to 1e15 are both exact doubles, so their quotient
  // is the correctly rounded value, the same double a full decimal conversion gives.
  static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::string_view sec = parts->seconds;
  int64_t mantissa = 0;
  int digits = 0;
  int fraction = -1;  // digits after the point; -1 before one is seen
  bool plain = !sec.empty() && isDigit(sec.front()) && isDigit(sec.back());
  for (size_t i = 0; plain && i < sec.size(); ++i) {
    char c = sec[i];
    if (isDigit(c)) {
      mantissa = mantissa * 10 + (c - '0');
      if (fraction >= 0) ++fraction;
      plain = ++digits <= 15;
    } else {
      plain = c == '.' && fraction < 0;
      fraction = 0;
    }
  }
  if (!plain) return stampTimeOfDayGeneral(stamp);
  double seconds = static_cast<double>(mantissa) / kPow10[fraction < 0 ? 0 : fraction];
  return combine(*hours, *minutes, seconds);
}

}  // namespace mirkle::linescan

#include "matches/records.h"

#include <cstdio>
#include <exception>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "absl/strings/ascii.h"
#include "absl/strings/string_view.h"
#include "absl/time/civil_time.h"
#include "locales/apperr.h"

namespace mirkle {
namespace {

using ojson = nlohmann::ordered_json;
using json = nlohmann::json;

// Year 1 lies at -62135596800 seconds from the Unix epoch, so isZeroStart has to test for it
// separately.
absl::Time goZeroTime() {
  return absl::FromCivil(absl::CivilSecond(1, 1, 1, 0, 0, 0), absl::UTCTimeZone());
}

// Reads `n` decimal digits at `pos`; -1 when any is missing.
int digits(std::string_view s, size_t pos, size_t n) {
  // Checking the length here lets parseMatchTime ask for every position before it knows how long
  // the text is: for "2026", the month at 5 gives -1.
  if (pos + n > s.size()) return -1;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    // Signs and blanks are refused too, so -1 can't be confused with a value that was read.
    if (!absl::ascii_isdigit(static_cast<unsigned char>(s[i]))) return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

absl::Status badTime(std::string_view text) {
  return absl::InvalidArgumentError("not an RFC 3339 time: \"" + std::string(text) + "\"");
}

// nlohmann prefixes its messages with "[json.exception.parse_error.101] "; users need the rest.
std::string decoderText(const std::exception& e) {
  // A message without the bracketed prefix is returned whole.
  std::string_view what = e.what();
  if (!what.empty() && what.front() == '[') {
    if (size_t close = what.find("] "); close != std::string_view::npos) {
      what.remove_prefix(close + 2);
    }
  }
  return std::string(what);
}

// --- Decoding -----------------------------------------------------------------------------

absl::Status parseError(const std::string& err) {
  return locales::localizedError("errMatchesParse", {{"err", err}},
                                 absl::StatusCode::kInvalidArgument);
}

// Reads the backup straight from the parser's events into records, without building a
// document tree first: a 100,000-match file would otherwise hold several times its size in
// tree nodes. The parser still checks the syntax of every byte, including members nobody
// reads. A member of the wrong type stops the reading with errMatchesParse; null counts as
// absent; unknown members are skipped; when a member repeats, the last one counts.
class BackupReader final : public nlohmann::json_sax<json> {
 public:
  explicit BackupReader(MatchesBackup& out) : out_(out) {}

  const absl::Status& status() const { return status_; }

  bool null() override {
    switch (top()) {
      case Frame::matches:
        out_.matches.emplace_back();  // a null record is a record with nothing in it
        return true;
      case Frame::list:
        return fail("an array of strings");
      default:
        return true;
    }
  }

  bool boolean(bool b) override {
    if (top() == Frame::record) {
      if (key_ == "duos") return set(record().duos, b);
      if (key_ == "friendly") return set(record().friendly, b);
    }
    return scalar();
  }

  // The parser sends numbers with a minus sign here, and "-0" arrives as 0, so the sign is taken
  // from the value.
  bool number_integer(number_integer_t i) override { return integer(i, i < 0); }
  bool number_unsigned(number_unsigned_t u) override { return integer(u, false); }
  // A fraction or exponent makes a number a float even when its value is whole, so "place": 3.0 is
  // refused. An integer too big for 64 bits also arrives here.
  bool number_float(number_float_t, const string_t&) override { return scalar(); }

  bool string(string_t& s) override {
    switch (top()) {
      case Frame::doc:
        if (key_ == "app") return set(out_.app, std::move(s));
        if (key_ == "type") return set(out_.type, std::move(s));
        if (key_ == "exportedAt") return set(out_.exportedAt, std::move(s));
        break;
      case Frame::record:
        if (key_ == "start") {
          absl::StatusOr<MatchTime> t = parseMatchTime(s);
          if (!t.ok()) return fail(std::string(t.status().message()), true);
          return set(record().start, *t);
        }
        if (key_ == "heroId") return set(record().heroId, std::move(s));
        if (key_ == "playerName") return set(record().playerName, std::move(s));
        if (key_ == "account") return set(record().account, std::move(s));
        break;
      case Frame::list:
        list_->push_back(std::move(s));
        return true;
      default:
        break;
    }
    return scalar();
  }

  // JSON text has no binary values; the override is there because the base class demands it.
  bool binary(binary_t&) override { return scalar(); }

  bool start_object(std::size_t) override {
    switch (top()) {
      case Frame::none:
        return push(Frame::doc);
      case Frame::matches:
        out_.matches.emplace_back();
        return push(Frame::record);
      case Frame::list:
        return fail("an array of strings");
      default:
        return nested();
    }
  }

  bool start_array(std::size_t) override {
    switch (top()) {
      case Frame::doc:
        if (key_ == "matches") {
          out_.matches.clear();
          return push(Frame::matches);
        }
        break;
      case Frame::record:
        if (key_ == "tribes") return startList(record().tribes);
        if (key_ == "boardIds") return startList(record().boardIds);
        break;
      case Frame::matches:
      case Frame::list:
        return fail(top() == Frame::list ? "an array of strings" : "an object");
      default:
        break;
    }
    return nested();
  }

  bool key(string_t& k) override {
    if (top() == Frame::doc || top() == Frame::record) key_ = std::move(k);
    return true;
  }

  // Each accepted start pushes exactly one frame, so a single pop on each end keeps the stack in
  // step with the nesting.
  bool end_object() override { return pop(); }
  bool end_array() override { return pop(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // An error that is already noted is kept. Returning false ends the parse.
    if (status_.ok()) status_ = parseError(decoderText(e));
    return false;
  }

 private:
  enum class Frame { none, doc, matches, record, list, skip };

  Frame top() const { return stack_.empty() ? Frame::none : stack_.back(); }
  MatchFileRecord& record() { return out_.matches.back(); }

  bool push(Frame f) {
    stack_.push_back(f);
    return true;
  }
  bool pop() {
    if (!stack_.empty()) stack_.pop_back();
    return true;
  }
  template <typename T, typename V>
  bool set(T& field, V&& value) {
    field = std::forward<V>(value);
    return true;
  }
  bool startList(std::vector<std::string>& target) {
    target.clear();
    list_ = &target;
    return push(Frame::list);
  }

  // Whether the member the parser is at is one this format defines; those have a type.
  bool known() const {
    static constexpr std::string_view docKeys[] = {"app", "type", "version", "exportedAt",
                                                   "matches"};
    static constexpr std::string_view recordKeys[] = {
        "start",    "heroId", "heroDbf",  "place",      "duos",
        "friendly", "tribes", "boardIds", "playerName", "account"};
    auto in = [this](const auto& keys) {
      for (std::string_view k : keys) {
        if (k == key_) return true;
      }
      return false;
    };
    if (top() == Frame::doc) return in(docKeys);
    if (top() == Frame::record) return in(recordKeys);
    return false;
  }

  // A scalar that no member took: fine inside unknown members, an error where a type is set.
  bool scalar() {
    switch (top()) {
      case Frame::skip:
        return true;
      case Frame::doc:
      case Frame::record:
        if (!known()) return true;
        return fail(wantFor(key_));
      case Frame::none:
        return fail("an object");
      case Frame::matches:
        return fail("an object");
      case Frame::list:
        return fail("an array of strings");
    }
    return fail("a value");
  }

  // An object or array that no member took: skipped inside unknown members.
  bool nested() {
    if (top() == Frame::none) return fail("an object");
    if (top() == Frame::skip || !known()) return push(Frame::skip);
    return fail(wantFor(key_));
  }

  template <typename Int>
  bool integer(Int v, bool negative) {
    if (top() == Frame::doc && key_ == "version") return fitInto(out_.version, v, negative);
    if (top() == Frame::record) {
      if (key_ == "heroDbf") return fitInto(record().heroDbf, v, negative);
      if (key_ == "place") return fitInto(record().place, v, negative);
    }
    return scalar();
  }

  template <typename Field, typename Int>
  bool fitInto(Field& field, Int v, bool negative) {
    // The two signs are compared in different types, because a negative number turned unsigned
    // would look huge. With a 32-bit int, a place of 3000000000 exceeds 2147483647 and fails,
    // while -1 is accepted; the range here is that of the type, not of sensible places.
    if (negative
            ? static_cast<int64_t>(v) < std::numeric_limits<Field>::min()
            : static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<Field>::max())) {
      return fail("an integer in range");
    }
    field = static_cast<Field>(v);
    return true;
  }

  static std::string_view wantFor(std::string_view key) {
    if (key == "version" || key == "heroDbf" || key == "place") return "an integer";
    if (key == "duos" || key == "friendly") return "true or false";
    if (key == "matches") return "an array";
    if (key == "tribes" || key == "boardIds") return "an array of strings";
    if (key == "start") return "a time text";
    return "a string";
  }

  // Where the reader is, for the message: "matches[3].place".
  std::string where() const {
    const std::string record = "matches[" + std::to_string(out_.matches.size() - 1) + "]";
    switch (top()) {
      case Frame::none:
        return "the document";
      case Frame::matches:  // the element about to be read
        return "matches[" + std::to_string(out_.matches.size()) + "]";
      case Frame::record:
      case Frame::list:  // the key is still the list's
        return record + "." + key_;
      case Frame::doc:
      case Frame::skip:
        break;
    }
    return key_;
  }

  bool fail(std::string_view want, bool isMessage = false) {
    // Only the first error is kept, as it names the place where reading stopped. A wrong type
    // gives "matches[3].place: want an integer".
    if (status_.ok()) {
      status_ = parseError(where() + (isMessage ? ": " : ": want ") + std::string(want));
    }
    return false;
  }

  MatchesBackup& out_;
  std::vector<Frame> stack_;
  // The last member name seen in the document or a record; list errors still need it while the
  // list is open.
  std::string key_;
  // Set by startList and used only in a list frame.
  std::vector<std::string>* list_ = nullptr;
  absl::Status status_;
};

// --- Encoding -----------------------------------------------------------------------------

// The archive is rewritten after every finished match, so the writer appends straight into
// one string instead of building a document tree. The output is byte for byte what
// nlohmann-json's dump(2) gives for the same document (a test holds the two side by side).

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF), as the JSON
// library checks it.
bool validUtf8(std::string_view s) {
  // Read as unsigned, since a plain char may be negative from 0x80 up and the range tests would
  // fail.
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    // `n` counts the bytes that follow the lead byte; `lo` and `hi` bound the first of them, where
    // the overlong, surrogate and too-large forms show.
    size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    // 0xC0 and 0xC1 could only start overlong forms, so the range begins at 0xC2.
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      // E0 A0 80 is U+0800, the first character that needs three bytes; ED 9F BF is U+D7FF, the
      // last before the surrogates.
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // Stops a cut-off character from being read past the end: for E2 82 alone, n is 2 and two
    // bytes remain, so the text is invalid.
    if (static_cast<size_t>(end - p) <= n) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (size_t i = 2; i <= n; ++i) {
      if (p[i] < 0x80 || p[i] > 0xBF) return false;
    }
    p += n + 1;
  }
  return true;
}

// Appends the text with its quotes; both branches write them, the library's dump included.
void appendString(std::string& out, std::string_view s) {
  if (!validUtf8(s)) {
    // Rare (a name from a damaged log): the library replaces the bad bytes with U+FFFD.
    out += ojson(std::string(s)).dump(-1, ' ', false, ojson::error_handler_t::replace);
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// `"key": ` after a line break and `indent` spaces; `first` says whether a comma goes before.
void appendKey(std::string& out, bool& first, std::string_view indent, std::string_view key) {
  // The key is written without escaping, so it must be a plain name with no quote, backslash or
  // control character.
  out += first ? "\n" : ",\n";
  first = false;
  out += indent;
  out += '"';
  out += key;
  out += "\": ";
}

// Needs a non-empty list: an empty one would come out as brackets on two lines, where dump(2)
// writes "[]". The callers test for that.
void appendStrings(std::string& out, const std::vector<std::string>& list) {
  out += '[';
  for (size_t i = 0; i < list.size(); ++i) {
    out += i == 0 ? "\n        " : ",\n        ";
    appendString(out, list[i]);
  }
  out += "\n      ]";
}

void appendRecord(std::string& out, const MatchFileRecord& r) {
  constexpr std::string_view in = "      ";
  bool first = true;
  out += "    {";
  appendKey(out, first, in, "start");
  appendString(out, formatMatchTime(r.start));
  if (!r.heroId.empty()) {
    appendKey(out, first, in, "heroId");
    appendString(out, r.heroId);
  }
  if (r.heroDbf != 0) {
    appendKey(out, first, in, "heroDbf");
    out += std::to_string(r.heroDbf);
  }
  if (r.place != 0) {
    appendKey(out, first, in, "place");
    out += std::to_string(r.place);
  }
  if (r.duos) {
    appendKey(out, first, in, "duos");
    out += "true";
  }
  if (r.friendly) {
    appendKey(out, first, in, "friendly");
    out += "true";
  }
  if (!r.tribes.empty()) {
    appendKey(out, first, in, "tribes");
    appendStrings(out, r.tribes);
  }
  if (!r.boardIds.empty()) {
    appendKey(out, first, in, "boardIds");
    appendStrings(out, r.boardIds);
  }
  if (!r.playerName.empty()) {
    appendKey(out, first, in, "playerName");
    appendString(out, r.playerName);
  }
  if (!r.account.empty()) {
    appendKey(out, first, in, "account");
    appendString(out, r.account);
  }
  out += "\n    }";
}

}  // namespace

MatchKey keyOf(const Match& match) {
  return MatchKey{absl::ToUnixSeconds(match.start), match.heroID};
}

// Only the exact instants count; a start one second after the epoch is a real start.
bool isZeroStart(absl::Time start) { return start == absl::UnixEpoch() || start == goZeroTime(); }

std::string formatMatchTime(const MatchTime& t) {
  if (t.offsetSeconds == 0) {
    return absl::FormatTime("%E4Y-%m-%d%ET%H:%M:%E*SZ", t.time, absl::UTCTimeZone());
  }
  // Looking a fixed zone up goes through abseil's locked zone registry; an archive's times
  // nearly all share one or two offsets, so the last one is kept per thread.
  thread_local int32_t lastOffset = 0;
  thread_local absl::TimeZone lastZone = absl::UTCTimeZone();
  if (t.offsetSeconds != lastOffset) {
    lastZone = absl::FixedTimeZone(t.offsetSeconds);
    lastOffset = t.offsetSeconds;
  }
  return absl::FormatTime("%E4Y-%m-%d%ET%H:%M:%E*S%Ez", t.time, lastZone);
}

absl::StatusOr<MatchTime> parseMatchTime(std::string_view text) {
  // The shape is checked here because abseil's parser is lenient where this format is not: it
  // takes "infinite-future", leap seconds and surrounding blanks.
  const int year = digits(text, 0, 4);
  const int month = digits(text, 5, 2);
  const int day = digits(text, 8, 2);
  const int hour = digits(text, 11, 2);
  const int minute = digits(text, 14, 2);
  const int second = digits(text, 17, 2);
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || text[4] != '-' ||
      text[7] != '-' || (text[10] != 'T' && text[10] != 't') || text[13] != ':' ||
      text[16] != ':' || hour > 23 || minute > 59 || second > 59) {
    return badTime(text);
  }
  const absl::CivilDay civil(year, month, day);
  if (civil.year() != year || civil.month() != month || civil.day() != day) return badTime(text);
  size_t pos = 19;
  if (pos < text.size() && text[pos] == '.') {
    const size_t first = ++pos;
    while (pos < text.size() && absl::ascii_isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
    if (pos == first) return badTime(text);
  }
  int32_t offset = 0;
  const std::string_view zone = text.substr(pos);
  if (zone == "Z" || zone == "z") {
    offset = 0;
  } else {
    const int oh = digits(zone, 1, 2);
    const int om = digits(zone, 4, 2);
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || oh < 0 ||
        om < 0 || oh > 23 || om > 59) {
      return badTime(text);
    }
    offset = (oh * 3600 + om * 60) * (zone[0] == '-' ? -1 : 1);
  }

  // abseil wants the upper-case letters.
  std::string canonical(text);
  canonical[10] = 'T';
  if (canonical.back() == 'z') canonical.back() = 'Z';
  MatchTime out;
  std::string err;
  if (!absl::ParseTime(absl::RFC3339_full, canonical, &out.time, &err)) return badTime(text);
  out.offsetSeconds = offset;
  return out;
}

Match MatchFileRecord::match() const {
  Match m;
  m.start = start.time;
  m.startOffset = start.offsetSeconds;
  m.heroID = heroId;
  m.heroDbf = heroDbf;
  m.place = place;
  m.duos = duos;
  m.friendly = friendly;
  m.tribes = tribes;
  m.boardIDs = boardIds;
  m.playerName = playerName;
  m.account = account;
  return m;
}

MatchFileRecord matchToRecord(const Match& match, absl::TimeZone zone) {
  MatchFileRecord r;
  r.start = MatchTime{match.start, match.startOffset.value_or(zone.At(match.start).offset)};
  r.heroId = match.heroID;
  r.heroDbf = match.heroDbf;
  r.place = match.place;
  r.duos = match.duos;
  r.friendly = match.friendly;
  r.tribes = match.tribes;
  r.boardIds = match.boardIDs;
  r.playerName = match.playerName;
  r.account = match.account;
  return r;
}

absl::StatusOr<std::string> encodeMatchesBackup(const MatchesBackup& backup) {
  try {
    std::string out;
    // About 250 bytes per record with a full board.
    out.reserve(160 + backup.matches.size() * 256);
    constexpr std::string_view in = "  ";
    bool first = true;
    out += '{';
    appendKey(out, first, in, "app");
    appendString(out, backup.app);
    appendKey(out, first, in, "type");
    appendString(out, backup.type);
    appendKey(out, first, in, "version");
    out += std::to_string(backup.version);
    if (!backup.exportedAt.empty()) {
      appendKey(out, first, in, "exportedAt");
      appendString(out, backup.exportedAt);
    }
    appendKey(out, first, in, "matches");
    if (backup.matches.empty()) {
      out += "[]";
    } else {
      out += "[\n";
      for (size_t i = 0; i < backup.matches.size(); ++i) {
        if (i > 0) out += ",\n";
        appendRecord(out, backup.matches[i]);
      }
      out += "\n  ]";
    }
    out += "\n}";
    return out;
  } catch (const std::exception& e) {
    return absl::InternalError(std::string("encoding the match file: ") + e.what());
  }
}

absl::StatusOr<MatchesBackup> decodeMatchesBackup(std::string_view bytes) {
  // Every field starts empty: a member the file does not have must not read as the default.
  MatchesBackup out;
  out.app.clear();
  out.type.clear();
  out.version = 0;
  BackupReader reader(out);
  try {
    if (!json::sax_parse(bytes.begin(), bytes.end(), &reader)) {
      if (!reader.status().ok()) return reader.status();
      return parseError("the match file could not be read");
    }
  } catch (const std::exception& e) {
    return parseError(decoderText(e));
  }
  return out;
}

absl::StatusOr<std::string> exportMatchesBackup(const std::vector<Match>& matches, absl::Time now,
                                                absl::TimeZone zone) {
  MatchesBackup backup;
  const absl::Time whole = absl::FromUnixSeconds(absl::ToUnixSeconds(now));
  backup.exportedAt = formatMatchTime(MatchTime{whole, zone.At(now).offset});
  backup.matches.reserve(matches.size());
  for (const Match& m : matches) backup.matches.push_back(matchToRecord(m, zone));
  return encodeMatchesBackup(backup);
}

absl::StatusOr<std::vector<Match>> parseMatchesBackup(std::string_view bytes) {
  absl::StatusOr<MatchesBackup> backup = decodeMatchesBackup(bytes);
  if (!backup.ok()) return backup.status();
  if (backup->app != kBackupApp || backup->type != kBackupType) {
    return locales::localizedError("errMatchesNotBackup", {}, absl::StatusCode::kInvalidArgument);
  }
  if (backup->version != kBackupVersion) {
    return locales::localizedError("errMatchesVersion", {{"version", backup->version}},
                                   absl::StatusCode::kInvalidArgument);
  }
  std::vector<Match> out;
  out.reserve(backup->matches.size());
  for (const MatchFileRecord& r : backup->matches) {
    if (isZeroStart(r.start.time)) continue;
    out.push_back(r.match());
  }
  if (out.empty()) {
    return locales::localizedError("errMatchesEmpty", {}, absl::StatusCode::kInvalidArgument);
  }
  return out;
}

// The zone decides the date: 20:00 UTC on 14 December gives 20261215 at +08:00 in 2026.
std::string exportFileName(absl::Time now, absl::TimeZone zone) {
  return "mirkle-matches-" + absl::FormatTime("%Y%m%d", now, zone) + ".json";
}

}  // namespace mirkle

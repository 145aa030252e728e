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

absl::Time goZeroTime() {
  return absl::FromCivil(absl::CivilSecond(1, 1, 1, 0, 0, 0), absl::UTCTimeZone());
}

// Reads `n` decimal digits at `pos`; -1 when any is missing.
int digits(std::string_view s, size_t pos, size_t n) {
  if (pos + n > s.size()) return -1;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (!absl::ascii_isdigit(static_cast<unsigned char>(s[i]))) return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

absl::Status badTime(std::string_view text) {
  return absl::InvalidArgumentError("not an RFC 3339 time: \"" + std::string(text) + "\"");
}

// --- Decoding -----------------------------------------------------------------------------

absl::Status parseError(const std::string& err) {
  return locales::localizedError("errMatchesParse", {{"err", err}},
                                 absl::StatusCode::kInvalidArgument);
}

absl::Status typeError(std::string_view where, std::string_view want) {
  return parseError(std::string(where) + ": want " + std::string(want));
}

// Each reader leaves `out` untouched for null, like a member that is absent.
absl::Status readString(const json& v, std::string_view where, std::string& out) {
  if (v.is_null()) return absl::OkStatus();
  if (!v.is_string()) return typeError(where, "a string");
  out = v.get_ref<const std::string&>();
  return absl::OkStatus();
}

template <typename Int>
absl::Status readInt(const json& v, std::string_view where, Int& out) {
  if (v.is_null()) return absl::OkStatus();
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<Int>::max())) {
      return typeError(where, "an integer in range");
    }
    out = static_cast<Int>(u);
    return absl::OkStatus();
  }
  if (!v.is_number_integer()) return typeError(where, "an integer");
  const auto i = v.get<int64_t>();
  if (i < std::numeric_limits<Int>::min() || i > std::numeric_limits<Int>::max()) {
    return typeError(where, "an integer in range");
  }
  out = static_cast<Int>(i);
  return absl::OkStatus();
}

absl::Status readBool(const json& v, std::string_view where, bool& out) {
  if (v.is_null()) return absl::OkStatus();
  if (!v.is_boolean()) return typeError(where, "true or false");
  out = v.get<bool>();
  return absl::OkStatus();
}

absl::Status readStrings(const json& v, std::string_view where, std::vector<std::string>& out) {
  if (v.is_null()) return absl::OkStatus();
  if (!v.is_array()) return typeError(where, "an array of strings");
  out.clear();
  out.reserve(v.size());
  for (const json& item : v) {
    if (!item.is_string()) return typeError(where, "an array of strings");
    out.push_back(item.get_ref<const std::string&>());
  }
  return absl::OkStatus();
}

absl::Status readRecord(const json& v, size_t index, bgMatchRecord& out) {
  if (v.is_null()) return absl::OkStatus();
  const std::string where = "matches[" + std::to_string(index) + "]";
  if (!v.is_object()) return typeError(where, "an object");
  for (const auto& [key, value] : v.items()) {
    absl::Status st;
    const std::string at = where + "." + key;
    if (key == "start") {
      if (value.is_null()) continue;
      if (!value.is_string()) return typeError(at, "a time text");
      absl::StatusOr<matchTime> t = parseMatchTime(value.get_ref<const std::string&>());
      if (!t.ok()) return parseError(at + ": " + std::string(t.status().message()));
      out.start = *t;
    } else if (key == "heroId") {
      st = readString(value, at, out.heroId);
    } else if (key == "heroDbf") {
      st = readInt(value, at, out.heroDbf);
    } else if (key == "place") {
      st = readInt(value, at, out.place);
    } else if (key == "duos") {
      st = readBool(value, at, out.duos);
    } else if (key == "friendly") {
      st = readBool(value, at, out.friendly);
    } else if (key == "tribes") {
      st = readStrings(value, at, out.tribes);
    } else if (key == "boardIds") {
      st = readStrings(value, at, out.boardIds);
    } else if (key == "playerName") {
      st = readString(value, at, out.playerName);
    } else if (key == "account") {
      st = readString(value, at, out.account);
    }
    if (!st.ok()) return st;
  }
  return absl::OkStatus();
}

// nlohmann prefixes its messages with "[json.exception.parse_error.101] "; users need the rest.
std::string decoderText(const std::exception& e) {
  std::string_view what = e.what();
  if (!what.empty() && what.front() == '[') {
    if (size_t close = what.find("] "); close != std::string_view::npos) {
      what.remove_prefix(close + 2);
    }
  }
  return std::string(what);
}

// --- Encoding -----------------------------------------------------------------------------

ojson recordToJSON(const bgMatchRecord& r) {
  ojson o = ojson::object();
  o["start"] = formatMatchTime(r.start);
  if (!r.heroId.empty()) o["heroId"] = r.heroId;
  if (r.heroDbf != 0) o["heroDbf"] = r.heroDbf;
  if (r.place != 0) o["place"] = r.place;
  if (r.duos) o["duos"] = true;
  if (r.friendly) o["friendly"] = true;
  if (!r.tribes.empty()) o["tribes"] = r.tribes;
  if (!r.boardIds.empty()) o["boardIds"] = r.boardIds;
  if (!r.playerName.empty()) o["playerName"] = r.playerName;
  if (!r.account.empty()) o["account"] = r.account;
  return o;
}

}  // namespace

matchKey keyOf(const bgMatch& match) {
  return matchKey{absl::ToUnixSeconds(match.start), match.heroID};
}

bool isZeroStart(absl::Time start) { return start == absl::UnixEpoch() || start == goZeroTime(); }

std::string formatMatchTime(const matchTime& t) {
  if (t.offsetSeconds == 0) {
    return absl::FormatTime("%E4Y-%m-%d%ET%H:%M:%E*SZ", t.time, absl::UTCTimeZone());
  }
  return absl::FormatTime("%E4Y-%m-%d%ET%H:%M:%E*S%Ez", t.time,
                          absl::FixedTimeZone(t.offsetSeconds));
}

absl::StatusOr<matchTime> parseMatchTime(std::string_view text) {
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
  matchTime out;
  std::string err;
  if (!absl::ParseTime(absl::RFC3339_full, canonical, &out.time, &err)) return badTime(text);
  out.offsetSeconds = offset;
  return out;
}

bgMatch bgMatchRecord::match() const {
  bgMatch m;
  m.start = start.time;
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

bgMatchRecord matchToRecord(const bgMatch& match, absl::TimeZone zone) {
  bgMatchRecord r;
  r.start = matchTime{match.start, zone.At(match.start).offset};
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

absl::StatusOr<std::string> encodeMatchesBackup(const matchesBackup& backup) {
  try {
    ojson doc = ojson::object();
    doc["app"] = backup.app;
    doc["type"] = backup.type;
    doc["version"] = backup.version;
    if (!backup.exportedAt.empty()) doc["exportedAt"] = backup.exportedAt;
    ojson& list = doc["matches"] = ojson::array();
    list.get_ref<ojson::array_t&>().reserve(backup.matches.size());
    for (const bgMatchRecord& r : backup.matches) list.push_back(recordToJSON(r));
    return doc.dump(2, ' ', false, ojson::error_handler_t::replace);
  } catch (const std::exception& e) {
    return absl::InternalError(std::string("encoding the match file: ") + e.what());
  }
}

absl::StatusOr<matchesBackup> decodeMatchesBackup(std::string_view bytes) {
  json doc;
  try {
    doc = json::parse(bytes.begin(), bytes.end());
  } catch (const std::exception& e) {
    return parseError(decoderText(e));
  }
  // Every field starts empty: a member the file does not have must not read as the default.
  matchesBackup out;
  out.app.clear();
  out.type.clear();
  out.version = 0;
  if (doc.is_null()) return out;
  if (!doc.is_object()) return typeError("the document", "an object");
  for (const auto& [key, value] : doc.items()) {
    absl::Status st;
    if (key == "app") {
      st = readString(value, key, out.app);
    } else if (key == "type") {
      st = readString(value, key, out.type);
    } else if (key == "version") {
      st = readInt(value, key, out.version);
    } else if (key == "exportedAt") {
      st = readString(value, key, out.exportedAt);
    } else if (key == "matches") {
      if (value.is_null()) continue;
      if (!value.is_array()) return typeError(key, "an array");
      out.matches.assign(value.size(), bgMatchRecord{});
      for (size_t i = 0; i < value.size(); ++i) {
        if (absl::Status rs = readRecord(value[i], i, out.matches[i]); !rs.ok()) return rs;
      }
    }
    if (!st.ok()) return st;
  }
  return out;
}

absl::StatusOr<std::string> exportMatchesBackup(const std::vector<bgMatch>& matches, absl::Time now,
                                                absl::TimeZone zone) {
  matchesBackup backup;
  const absl::Time whole = absl::FromUnixSeconds(absl::ToUnixSeconds(now));
  backup.exportedAt = formatMatchTime(matchTime{whole, zone.At(now).offset});
  backup.matches.reserve(matches.size());
  for (const bgMatch& m : matches) backup.matches.push_back(matchToRecord(m, zone));
  return encodeMatchesBackup(backup);
}

absl::StatusOr<std::vector<bgMatch>> parseMatchesBackup(std::string_view bytes) {
  absl::StatusOr<matchesBackup> backup = decodeMatchesBackup(bytes);
  if (!backup.ok()) return backup.status();
  if (backup->app != kBackupApp || backup->type != kBackupType) {
    return locales::localizedError("errMatchesNotBackup", {}, absl::StatusCode::kInvalidArgument);
  }
  if (backup->version != kBackupVersion) {
    return locales::localizedError("errMatchesVersion", {{"version", backup->version}},
                                   absl::StatusCode::kInvalidArgument);
  }
  std::vector<bgMatch> out;
  out.reserve(backup->matches.size());
  for (const bgMatchRecord& r : backup->matches) {
    if (isZeroStart(r.start.time)) continue;
    out.push_back(r.match());
  }
  if (out.empty()) {
    return locales::localizedError("errMatchesEmpty", {}, absl::StatusCode::kInvalidArgument);
  }
  return out;
}

std::string exportFileName(absl::Time now, absl::TimeZone zone) {
  return "mirkle-matches-" + absl::FormatTime("%Y%m%d", now, zone) + ".json";
}

}  // namespace mirkle

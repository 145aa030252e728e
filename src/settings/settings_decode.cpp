// Decoding of settings.json with the rules of the conventional record decoder the file format
// was defined with: the keys are applied one by one in document order, so a key given twice
// takes its last value and a second "filters" object is applied on top of the first. That is
// why this reads SAX events instead of building a document.

#include <charconv>
#include <cstdint>
#include <exception>
#include <limits>
#include <span>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "settings/settings.h"

namespace mirkle {
namespace {

using json = nlohmann::json;

// Deeper documents are rejected, as by the conventional decoder; the parser below is
// iterative, so this is about compatibility, not the stack.
constexpr int kMaxDepth = 10000;

constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at s[i], or 0 when the bytes there are not one.
size_t utf8SequenceLength(std::string_view s, size_t i) {
  auto at = [&](size_t k) -> unsigned {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u;
  };
  auto cont = [&](size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return at(k) >= lo && at(k) <= hi;
  };
  unsigned b = at(0);
  if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
  if (b == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  if (b == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (b == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (b >= 0xF1 && b <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (b == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

// The code unit of the escape "\uXXXX" at s[i], or -1 when there is none.
int unicodeEscapeAt(std::string_view s, size_t i) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  int value = 0;
  auto [end, ec] = std::from_chars(s.data() + i + 2, s.data() + i + 6, value, 16);
  if (ec != std::errc() || end != s.data() + i + 6) return -1;
  return value;
}

bool isJsonNumber(std::string_view t) {
  size_t i = 0;
  auto digits = [&] {
    size_t start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i > start;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

bool isNumberByte(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// nlohmann's reader is stricter than the conventional decoder in three places, and this pass
// removes the difference before parsing:
//  - bytes that are not UTF-8 inside strings are accepted there and read as U+FFFD, one per
//    byte (outside strings they stay a syntax error either way);
//  - an escaped UTF-16 surrogate that is not part of a pair is read as U+FFFD;
//  - numbers are checked for syntax only until a member reads them, so 1e400 under an unknown
//    key is fine. Every number that is not a 64-bit integer is useless to the members anyway
//    (they are integers), so such numbers become 0.0, which keeps them floating point.
// The pass only changes bytes the conventional decoder accepts, so it never turns an invalid
// document into a valid one.
std::string prepareInput(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  bool inString = false;
  size_t i = 0;
  while (i < in.size()) {
    char c = in[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      size_t len = utf8SequenceLength(in, i);
      if (len == 0) {
        out += kReplacementChar;
        ++i;
      } else {
        out.append(in.substr(i, len));
        i += len;
      }
      continue;
    }
    if (inString) {
      if (c == '"') {
        inString = false;
      } else if (c == '\\') {
        int unit = unicodeEscapeAt(in, i);
        if (unit >= 0xD800 && unit <= 0xDFFF) {
          int low = unicodeEscapeAt(in, i + 6);
          if (unit <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
            out.append(in.substr(i, 12));
            i += 12;
          } else {
            out += "\\ufffd";
            i += 6;
          }
          continue;
        }
        // Copy the escaped byte too, so that \" does not end the string.
        if (i + 1 < in.size() && static_cast<unsigned char>(in[i + 1]) < 0x80) {
          out.append(in.substr(i, 2));
          i += 2;
          continue;
        }
      }
      out += c;
      ++i;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      size_t end = i;
      while (end < in.size() && isNumberByte(in[end])) ++end;
      std::string_view token = in.substr(i, end - i);
      int64_t ignored = 0;
      auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), ignored);
      bool isInt64 = ec == std::errc() && ptr == token.data() + token.size();
      if (isJsonNumber(token) && !isInt64) {
        out += "0.0";
      } else {
        out.append(token);
      }
      i = end;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

enum class Field {
  none,
  theme,
  startPage,
  language,
  notifications,
  closeAction,
  logScanConsent,
  logScanDir,
  chooserFolder,
  statsRangeDays,
  filters,
  interfaceSize,
  systemTitleBar,
  view,
  mode,
  tier,
  race,
  mechanic,
};

struct FieldName {
  std::string_view name;
  Field id;
};

constexpr FieldName kSettingsFields[] = {
    {"theme", Field::theme},
    {"startPage", Field::startPage},
    {"language", Field::language},
    {"notifications", Field::notifications},
    {"closeAction", Field::closeAction},
    {"logScanConsent", Field::logScanConsent},
    {"logScanDir", Field::logScanDir},
    {"chooserFolder", Field::chooserFolder},
    {"statsRangeDays", Field::statsRangeDays},
    {"filters", Field::filters},
    {"interfaceSize", Field::interfaceSize},
    {"systemTitleBar", Field::systemTitleBar},
};

constexpr FieldName kFilterFields[] = {
    {"view", Field::view}, {"mode", Field::mode},         {"tier", Field::tier},
    {"race", Field::race}, {"mechanic", Field::mechanic},
};

std::string_view nameOf(Field f) {
  for (auto table :
       {std::span<const FieldName>(kSettingsFields), std::span<const FieldName>(kFilterFields)}) {
    for (const FieldName& n : table) {
      if (n.id == f) return n.name;
    }
  }
  return "?";
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `key` equals the ASCII member name without regard to letter case. Unicode case
// folding makes two non-ASCII letters equal to ASCII ones: the long s (U+017F) and the Kelvin
// sign (U+212A).
bool keyMatches(std::string_view key, std::string_view name) {
  size_t k = 0;
  for (char n : name) {
    if (k >= key.size()) return false;
    char lower = asciiLower(n);
    if (static_cast<unsigned char>(key[k]) < 0x80) {
      if (asciiLower(key[k]) != lower) return false;
      ++k;
    } else if (lower == 's' && key.substr(k, 2) == "\xC5\xBF") {
      k += 2;
    } else if (lower == 'k' && key.substr(k, 3) == "\xE2\x84\xAA") {
      k += 3;
    } else {
      return false;
    }
  }
  return k == key.size();
}

Field lookup(std::span<const FieldName> table, std::string_view key) {
  for (const FieldName& n : table) {
    if (keyMatches(key, n.name)) return n.id;
  }
  return Field::none;
}

int saturateToInt(int64_t v) {
  // The members were 64-bit integers in the original format; a value beyond int is outside
  // every allowed set, so clamping keeps what normalisation and the filter conversion make of it.
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// Applies the SAX events of one document to a Settings record that starts at the defaults.
// Returning false stops the parse; error() says why.
class SettingsReader {
 public:
  explicit SettingsReader(Settings& out) : out_(out) {}

  const std::string& error() const { return error_; }

  bool null() {
    if (depth_ == 0) return true;  // a null document leaves the defaults
    switch (takeTarget()) {
      case Field::logScanConsent:
        out_.LogScanConsent.reset();
        break;
      case Field::filters:
        out_.Filters.reset();
        break;
      case Field::view:
        filters().View.reset();
        break;
      case Field::mode:
        filters().Mode.reset();
        break;
      case Field::tier:
        filters().Tier.reset();
        break;
      case Field::race:
        filters().Race.reset();
        break;
      case Field::mechanic:
        filters().Mechanic.reset();
        break;
      default:
        break;  // null leaves the other members as they are
    }
    return true;
  }

  bool boolean(bool value) {
    if (depth_ == 0) return rootError("a boolean");
    Field target = takeTarget();
    switch (target) {
      case Field::none:
        return true;
      case Field::notifications:
        out_.Notifications = value;
        return true;
      case Field::logScanConsent:
        out_.LogScanConsent = value;
        return true;
      case Field::systemTitleBar:
        out_.SystemTitleBar = value;
        return true;
      default:
        return typeError("a boolean", target);
    }
  }

  bool number_integer(json::number_integer_t value) {
    if (depth_ == 0) return rootError("a number");
    Field target = takeTarget();
    switch (target) {
      case Field::none:
        return true;
      case Field::statsRangeDays:
        out_.StatsRangeDays = saturateToInt(value);
        return true;
      case Field::interfaceSize:
        out_.InterfaceSize = saturateToInt(value);
        return true;
      case Field::tier:
        filters().Tier = saturateToInt(value);
        return true;
      default:
        return typeError("a number", target);
    }
  }

  bool number_unsigned(json::number_unsigned_t value) {
    if (value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return number_integer(static_cast<int64_t>(value));
    }
    return number_float(0, "");
  }

  bool number_float(json::number_float_t /*value*/, const std::string& /*text*/) {
    if (depth_ == 0) return rootError("a number");
    Field target = takeTarget();
    if (target == Field::none) return true;
    return typeError(
        target == Field::statsRangeDays || target == Field::tier || target == Field::interfaceSize
            ? "a number that is not a 64-bit integer"
            : "a number",
        target);
  }

  bool string(std::string& value) {
    if (depth_ == 0) return rootError("a string");
    Field target = takeTarget();
    switch (target) {
      case Field::none:
        return true;
      case Field::theme:
        out_.Theme = std::move(value);
        return true;
      case Field::startPage:
        out_.StartPage = std::move(value);
        return true;
      case Field::language:
        out_.Language = std::move(value);
        return true;
      case Field::closeAction:
        out_.CloseAction = std::move(value);
        return true;
      case Field::logScanDir:
        out_.LogScanDir = std::move(value);
        return true;
      case Field::chooserFolder:
        out_.ChooserFolder = std::move(value);
        return true;
      case Field::view:
        filters().View = std::move(value);
        return true;
      case Field::mode:
        filters().Mode = std::move(value);
        return true;
      case Field::race:
        filters().Race = std::move(value);
        return true;
      case Field::mechanic:
        filters().Mechanic = std::move(value);
        return true;
      default:
        return typeError("a string", target);
    }
  }

  bool binary(json::binary_t& /*value*/) { return rootError("binary data"); }

  bool start_object(std::size_t /*elements*/) {
    if (!enter()) return false;
    if (depth_ == 1) return true;  // the settings object itself
    Field target = takeTarget();
    if (target == Field::none) return skipCurrent();
    if (target != Field::filters) return typeError("an object", target);
    // An object after an earlier "filters" object updates that record rather than replacing it.
    if (!out_.Filters) out_.Filters.emplace();
    inFilters_ = true;
    return true;
  }

  bool end_object() {
    if (skipFrom_ == 0 && inFilters_ && depth_ == 2) inFilters_ = false;
    return leave();
  }

  bool start_array(std::size_t /*elements*/) {
    if (!enter()) return false;
    if (depth_ == 1) return rootError("an array");
    Field target = takeTarget();
    if (target == Field::none) return skipCurrent();
    return typeError("an array", target);
  }

  bool end_array() { return leave(); }

  bool key(std::string& name) {
    if (skipFrom_ != 0) return true;
    pending_ = inFilters_ ? lookup(kFilterFields, name) : lookup(kSettingsFields, name);
    return true;
  }

  bool parse_error(std::size_t /*position*/, const std::string& /*lastToken*/,
                   const json::exception& ex) {
    error_ = ex.what();
    return false;
  }

 private:
  // The member the value now read belongs to; none inside a skipped value or under an unknown
  // key.
  Field takeTarget() {
    if (skipFrom_ != 0) return Field::none;
    return std::exchange(pending_, Field::none);
  }

  CompendiumFilters& filters() { return *out_.Filters; }

  bool enter() {
    if (++depth_ > kMaxDepth) {
      error_ = fmt::format("nesting deeper than {} levels", kMaxDepth);
      return false;
    }
    return true;
  }

  bool leave() {
    if (skipFrom_ == depth_) skipFrom_ = 0;
    --depth_;
    return true;
  }

  bool skipCurrent() {
    if (skipFrom_ == 0) skipFrom_ = depth_;
    return true;
  }

  bool rootError(std::string_view what) {
    error_ = fmt::format("settings must be a JSON object, not {}", what);
    return false;
  }

  bool typeError(std::string_view what, Field target) {
    error_ = fmt::format("cannot decode {} into \"{}\"", what, nameOf(target));
    return false;
  }

  Settings& out_;
  std::string error_;
  int depth_ = 0;     // open objects and arrays
  int skipFrom_ = 0;  // depth of the unknown value being skipped, 0 when none
  bool inFilters_ = false;
  Field pending_ = Field::none;
};

}  // namespace

absl::StatusOr<Settings> decodeSettings(std::string_view bytes) {
  // The conventional decoder knows no byte order mark; nlohmann's would skip it.
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    return absl::InvalidArgumentError("invalid byte order mark at the start of the document");
  }
  std::string input = prepareInput(bytes);
  Settings settings;
  SettingsReader reader(settings);
  bool ok = false;
  try {
    ok = json::sax_parse(input.begin(), input.end(), &reader);
  } catch (const std::exception& e) {
    return absl::InvalidArgumentError(e.what());
  }
  if (!ok) return absl::InvalidArgumentError(reader.error());
  return settings;
}

}  // namespace mirkle

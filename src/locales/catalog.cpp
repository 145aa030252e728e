#include "locales/catalog.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include <unicode/datefmt.h>
#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/msgfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include "absl/base/attributes.h"
#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/status/status.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "locales/catalog_gen.h"
#include "platform/log.h"

namespace mirkle::locales {
namespace {

// ---- language tags

struct TagParts {
  // A subtag the tag lacks is an empty string here, which joinTag leaves out.
  std::string language;
  std::string script;
  std::string region;
  std::string variant;
};

// "de_DE.UTF-8@euro" → "de-DE": POSIX locale names carry an encoding and a modifier that are no
// part of the language.
std::string stripPosix(std::string_view tag) {
  std::string s(tag.substr(0, tag.find_first_of(".@")));
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

std::optional<icu::Locale> parseLocale(std::string_view tag) {
  const std::string s = stripPosix(tag);
  if (s.empty()) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale loc = icu::Locale::forLanguageTag(s, status);
  // A tag can be well formed and still name no language, as "und" does. It is refused too, so the
  // language in TagParts is never empty.
  if (U_FAILURE(status) || loc.isBogus() || *loc.getLanguage() == '\0') return std::nullopt;
  return loc;
}

std::optional<TagParts> parseTag(std::string_view tag) {
  std::optional<icu::Locale> loc = parseLocale(tag);
  if (!loc) return std::nullopt;
  TagParts parts{loc->getLanguage(), loc->getScript(), loc->getCountry(), loc->getVariant()};
  // ICU keeps variants upper case and joined by '_'; BCP 47 writes them lower case with '-'.
  absl::AsciiStrToLower(&parts.variant);
  std::replace(parts.variant.begin(), parts.variant.end(), '_', '-');
  return parts;
}

std::string joinTag(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += '-';
    out += p;
  }
  return out;
}

// Appends the tag and its shorter forms, most specific first. "zh-Hans-CN" yields "zh-Hans-CN"
// twice, as it has no variant, then "zh-Hans" and "zh"; the search below drops the repeat. A
// script is not inferred, so "zh-TW" gives just "zh-TW" and "zh".
void addChain(std::string_view tag, std::vector<std::string>& out) {
  std::optional<TagParts> p = parseTag(tag);
  if (!p) return;
  for (std::string form : {joinTag({p->language, p->script, p->region, p->variant}),
                           joinTag({p->language, p->script, p->region}),
                           joinTag({p->language, p->script}), p->language}) {
    if (std::find(out.begin(), out.end(), form) == out.end()) out.push_back(std::move(form));
  }
}

// ---- current language

ABSL_CONST_INIT absl::Mutex currentMu(absl::kConstInit);

// The reference may be used only while currentMu is held, which is why currentLanguage hands out a
// copy. The string is never destroyed, so calls during program exit still find it.
std::string& currentStorage() ABSL_EXCLUSIVE_LOCKS_REQUIRED(currentMu) {
  static auto* language = new std::string(kDefaultLanguage);
  return *language;
}

// ---- formatting

icu::UnicodeString fromUtf8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string toUtf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Noon UTC of the day; the message's date formats run in UTC (see compile), so the day shown is
// the day given, whatever the local zone.
UDate toUDate(absl::CivilDay day) {
  const absl::Time t = absl::FromCivil(absl::CivilSecond(day.year(), day.month(), day.day(), 12),
                                       absl::UTCTimeZone());
  // UDate is a double counting milliseconds since the Unix epoch: 1970-01-02 becomes 86400000 +
  // 43200000 = 129600000.
  return static_cast<UDate>(absl::ToUnixMillis(t));
}

icu::Formattable toFormattable(const MessageArg& arg) {
  struct Visitor {
    icu::Formattable operator()(int64_t v) const { return icu::Formattable(v); }
    icu::Formattable operator()(const std::string& v) const {
      return icu::Formattable(fromUtf8(v));
    }
    icu::Formattable operator()(absl::CivilDay v) const {
      // The kIsDate flag marks the value as a date; without it the same double would be an
      // ordinary number to ICU.
      return icu::Formattable(toUDate(v), icu::Formattable::kIsDate);
    }
  };
  return std::visit(Visitor{}, arg);
}

}  // namespace

// ---- Catalogue

struct Catalogue::Impl {
  struct Entry {
    // Raw ICU text, kept after compiling because format shows it when formatting fails.
    std::string pattern;
    std::unique_ptr<icu::MessageFormat> compiled;
    absl::Status compileError;         // set once compiling failed; not retried
    std::optional<std::string> plain;  // the text without arguments, once computed
    bool reported = false;             // a formatting failure has been logged
  };

  struct Language {
    std::string tag;
    icu::Locale locale;
    absl::flat_hash_map<std::string, Entry> entries;
  };

  std::string source;
  mutable absl::Mutex mu;
  // The languages are fixed at construction; their entries fill their caches under `mu`.
  std::vector<std::unique_ptr<Language>> languages ABSL_GUARDED_BY(mu);
  // The candidate languages that have a catalogue, per requested language.
  absl::flat_hash_map<std::string, std::vector<Language*>> chains ABSL_GUARDED_BY(mu);

  // Caches the chain under the language exactly as requested, so "ja-JP" and "ja_JP" get separate
  // entries with equal contents. With catalogues en, zh-Hans and ja and source zh-Hans, "ja-JP"
  // has the candidates ja-JP, ja, zh-Hans and zh, which leaves the chain ja, zh-Hans. The returned
  // reference lasts only until the next insertion into chains, since a rehash moves the values;
  // use it at once.
  const std::vector<Language*>& chainFor(std::string_view language)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu) {
    auto it = chains.find(absl::string_view(language.data(), language.size()));
    if (it != chains.end()) return it->second;
    std::vector<Language*> chain;
    for (const std::string& tag : candidateLanguages(language, source)) {
      for (const auto& lang : languages) {
        if (lang->tag == tag) chain.push_back(lang.get());
      }
    }
    return chains.emplace(std::string(language), std::move(chain)).first->second;
  }

  // Returns the language together with the entry, because a message found in a fallback catalogue
  // must be formatted by that catalogue's locale. The entry pointer stays valid since no entries
  // are added after construction.
  std::pair<Language*, Entry*> find(std::string_view language, std::string_view key)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu) {
    for (Language* lang : chainFor(language)) {
      auto it = lang->entries.find(absl::string_view(key.data(), key.size()));
      if (it != lang->entries.end()) return {lang, &it->second};
    }
    return {nullptr, nullptr};
  }

  // Compiles the pattern at most once, remembering failure as well as success. The caller must
  // hold the catalogue's lock, as this writes to the entry.
  static absl::Status compile(const Language& lang, Entry& entry) {
    if (entry.compiled) return absl::OkStatus();
    if (!entry.compileError.ok()) return entry.compileError;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    auto format = std::make_unique<icu::MessageFormat>(fromUtf8(entry.pattern), lang.locale,
                                                       parseError, status);
    if (U_FAILURE(status)) {
      entry.compileError = absl::InvalidArgumentError(absl::StrCat(
          "malformed message at offset ", parseError.offset, ": ", u_errorName(status)));
      return entry.compileError;
    }
    // Dates are passed as noon UTC; formatting them in UTC keeps the calendar day.
    int32_t count = 0;
    // The array belongs to the MessageFormat, so the clones are gathered first and put in place
    // only after the last read from it.
    const icu::Format** formats = format->getFormats(count);
    std::vector<std::pair<int32_t, icu::DateFormat*>> utc;
    for (int32_t i = 0; formats != nullptr && i < count; ++i) {
      // A slot that is null or holds another kind of format fails the cast and stays as it is.
      if (const auto* date = dynamic_cast<const icu::DateFormat*>(formats[i])) {
        icu::DateFormat* copy = date->clone();
        copy->setTimeZone(*icu::TimeZone::getGMT());
        utc.emplace_back(i, copy);
      }
    }
    // adoptFormat takes ownership of each clone and replaces the format at the same index.
    for (auto [i, copy] : utc) format->adoptFormat(i, copy);
    // Stored only after the time zones are set, so a cached format never shows dates in the local
    // zone.
    entry.compiled = std::move(format);
    return absl::OkStatus();
  }

  static absl::StatusOr<std::string> formatEntry(const Language& lang, Entry& entry,
                                                 const MessageArgs& args) {
    if (absl::Status s = compile(lang, entry); !s.ok()) return s;
    // Parallel arrays: values[i] belongs to names[i]. ICU matches arguments by name, so the map's
    // order does not matter.
    std::vector<icu::UnicodeString> names;
    std::vector<icu::Formattable> values;
    names.reserve(args.size());
    values.reserve(args.size());
    for (const auto& [name, value] : args) {
      names.push_back(fromUtf8(name));
      values.push_back(toFormattable(value));
    }
    icu::UnicodeString out;
    UErrorCode status = U_ZERO_ERROR;
    entry.compiled->format(names.data(), values.data(), static_cast<int32_t>(names.size()), out,
                           status);
    if (U_FAILURE(status)) {
      return absl::InvalidArgumentError(
          absl::StrCat("cannot format with the given arguments: ", u_errorName(status)));
    }
    return toUtf8(out);
  }
};

Catalogue::Catalogue(std::vector<File> files, std::string_view sourceLanguage)
    : impl_(std::make_unique<Impl>()) {
  absl::MutexLock lock(&impl_->mu);
  impl_->source = std::string(sourceLanguage);
  for (File& file : files) {
    auto lang = std::make_unique<Impl::Language>();
    lang->tag = normalizeLanguageTag(file.language);
    if (lang->tag.empty()) lang->tag = file.language;
    UErrorCode status = U_ZERO_ERROR;
    lang->locale = icu::Locale::forLanguageTag(lang->tag, status);
    for (auto& [key, text] : file.messages) {
      // When a key occurs twice for one file, the later text replaces the earlier one.
      lang->entries[key].pattern = std::move(text);
    }
    impl_->languages.push_back(std::move(lang));
  }
}

Catalogue::~Catalogue() = default;

std::string Catalogue::format(std::string_view language, std::string_view key,
                              const MessageArgs& args) const {
  std::string failure;
  std::string text;
  {
    absl::MutexLock lock(&impl_->mu);
    auto [lang, entry] = impl_->find(language, key);
    if (entry == nullptr) return std::string(key);
    if (args.empty() && entry->plain) return *entry->plain;

    absl::StatusOr<std::string> formatted = Impl::formatEntry(*lang, *entry, args);
    if (formatted.ok()) {
      text = *std::move(formatted);
    } else {
      text = entry->pattern;
      if (!entry->reported) {
        entry->reported = true;
        failure = absl::StrCat(absl::string_view(key.data(), key.size()), " (", lang->tag,
                               "): ", formatted.status().message());
      }
    }
    if (args.empty()) entry->plain = text;
  }
  if (!failure.empty()) logf("message formatting failed: {}", failure);
  return text;
}

// Shares compiled patterns and compile errors with format, but neither touches the plain text
// cache nor sets the reported flag. A failure seen here can therefore still be logged by a later
// format call.
absl::StatusOr<std::string> Catalogue::tryFormat(std::string_view language, std::string_view key,
                                                 const MessageArgs& args) const {
  absl::MutexLock lock(&impl_->mu);
  auto [lang, entry] = impl_->find(language, key);
  if (entry == nullptr) {
    return absl::NotFoundError(
        absl::StrCat("no catalogue has the message ", absl::string_view(key.data(), key.size())));
  }
  return Impl::formatEntry(*lang, *entry, args);
}

// ---- languages

void setCurrentLanguage(std::string_view tag) {
  absl::MutexLock lock(&currentMu);
  // Stored as given, without a check; candidateLanguages normalises it at lookup, and a malformed
  // tag simply leads to the source language.
  currentStorage() = std::string(tag);
}

std::string currentLanguage() {
  absl::MutexLock lock(&currentMu);
  return currentStorage();
}

std::string normalizeLanguageTag(std::string_view tag) {
  std::optional<TagParts> p = parseTag(tag);
  if (!p) return "";
  // Extensions disappear because TagParts has no field for them: "de-DE-u-co-phonebk" becomes
  // "de-DE".
  return joinTag({p->language, p->script, p->region, p->variant});
}

std::vector<std::string> candidateLanguages(std::string_view language, std::string_view source) {
  std::vector<std::string> out;
  addChain(language, out);
  // Forms already present keep their earlier place: "zh-TW" with source "zh-Hans" gives zh-TW, zh,
  // zh-Hans.
  addChain(source, out);
  return out;
}

std::optional<std::string> matchInterfaceLanguage(std::string_view tag) {
  std::optional<icu::Locale> loc = parseLocale(tag);
  if (!loc) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // Fills in the script a bare tag implies: "zh-CN" gains Hans and matches below, while "zh-TW"
  // gains Hant and does not. The language and script must be read after this call, since it
  // changes the locale.
  loc->addLikelySubtags(status);
  if (U_FAILURE(status)) return std::nullopt;
  const std::string_view language = loc->getLanguage();
  if (language == "en") return "en";
  if (language == "ja") return "ja";
  if (language == "zh" && std::string_view(loc->getScript()) == "Hans") return "zh-Hans";
  return std::nullopt;
}

std::string resolveInterfaceLanguage(std::string_view settingLanguage,
                                     const std::vector<std::string>& systemPreferred) {
  const std::string setting = normalizeLanguageTag(settingLanguage);
  for (std::string_view supported : kInterfaceLanguages) {
    // The normalised setting must equal a supported tag in full. "EN" counts as "en", but "en-US"
    // does not match and the system's languages decide; a malformed setting becomes "", which
    // matches nothing.
    if (setting == supported) return setting;
  }
  for (const std::string& system : systemPreferred) {
    if (std::optional<std::string> match = matchInterfaceLanguage(system)) return *match;
  }
  return std::string(kDefaultLanguage);
}

std::vector<std::string> preferredLanguagesFromEnvironment(
    const std::function<const char*(const char*)>& getenv) {
  std::vector<std::string> out;
  // The encoding is cut off before the test, so "C.UTF-8" is skipped like "C". Underscores stay,
  // and "en_US" and "en" count as different languages.
  auto add = [&out](std::string_view value) {
    std::string language(value.substr(0, value.find_first_of(".@")));
    if (language.empty() || language == "C" || language == "POSIX") return;
    if (std::find(out.begin(), out.end(), language) == out.end()) out.push_back(language);
  };
  if (const char* list = getenv("LANGUAGE")) {
    for (absl::string_view entry : absl::StrSplit(list, ':')) {
      add(std::string_view(entry.data(), entry.size()));
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = getenv(name)) add(value);
  }
  return out;
}

std::vector<std::string> systemPreferredLanguages() {
  return preferredLanguagesFromEnvironment([](const char* name) { return std::getenv(name); });
}

// ---- the built-in catalogue

const Catalogue& builtinCatalogue() {
  // Initialised once even when several threads arrive together, and never destroyed, so the
  // returned reference stays valid through program exit.
  static const Catalogue* catalogue = [] {
    std::vector<Catalogue::File> files;
    for (const embedded::Catalogue& c : embedded::catalogues()) {
      Catalogue::File file{std::string(c.language), {}};
      file.messages.reserve(c.messages.size());
      for (const embedded::Message& m : c.messages) {
        file.messages.emplace_back(std::string(m.key), std::string(m.text));
      }
      files.push_back(std::move(file));
    }
    return new Catalogue(std::move(files), kSourceLanguage);
  }();
  return *catalogue;
}

std::string formatMessage(std::string_view language, std::string_view key,
                          const MessageArgs& args) {
  return builtinCatalogue().format(language, key, args);
}

std::string message(std::string_view key, const MessageArgs& args) {
  // currentLanguage returns a copy and has released its lock before the catalogue takes its own,
  // so the two locks are never held together here.
  return formatMessage(currentLanguage(), key, args);
}

const std::vector<char32_t>& catalogueCodePoints(std::string_view language) {
  static absl::Mutex mu(absl::kConstInit);
  static auto* byLanguage = new std::map<std::string, std::vector<char32_t>, std::less<>>();
  absl::MutexLock lock(&mu);
  if (auto it = byLanguage->find(language); it != byLanguage->end()) return it->second;
  std::vector<char32_t> out;
  for (const embedded::Catalogue& c : embedded::catalogues()) {
    if (c.language == language) {
      out.insert(out.end(), c.codePoints.begin(), c.codePoints.end());
    }
  }
  // Formatting adds digits, Latin month names and ASCII punctuation (all of printable ASCII),
  // the spaces and signs some locales use in numbers, and the CJK long-date characters.
  for (char32_t c = 0x20; c <= 0x7e; ++c) out.push_back(c);
  for (char32_t c : {U'\u00a0', U'\u2009', U'\u202f', U'\u2212', U'\u2013', U'年', U'月', U'日'}) {
    out.push_back(c);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  // Map nodes keep their place: the vector handed out stays valid.
  return byLanguage->emplace(std::string(language), std::move(out)).first->second;
}

}  // namespace mirkle::locales

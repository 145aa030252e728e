#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/time/civil_time.h"

namespace mirkle::locales {

// One named message argument: an integer (for `{x, number}`, plurals, or plain `{x}`), a text,
// or a calendar day (for `{x, date, long}`; shown as that day in every time zone).
using MessageArg = std::variant<int64_t, std::string, absl::CivilDay>;
using MessageArgs = std::map<std::string, MessageArg, std::less<>>;

// The language the catalogue is written in; every lookup falls back to it.
inline constexpr std::string_view kSourceLanguage = "zh-Hans";
// What the interface shows when neither the settings nor the system name a supported language.
inline constexpr std::string_view kDefaultLanguage = "en";
// The interface languages, in the order they are offered.
inline constexpr std::array<std::string_view, 3> kInterfaceLanguages = {"en", "zh-Hans", "ja"};

// The interface language currently shown. Safe to call from any thread; the default before the
// first set is kDefaultLanguage.
void setCurrentLanguage(std::string_view tag);
std::string currentLanguage();

// The language to show: `settingLanguage` when it is one of kInterfaceLanguages, else the first
// entry of `systemPreferred` that matches one (see matchInterfaceLanguage), else "en".
std::string resolveInterfaceLanguage(std::string_view settingLanguage,
                                     const std::vector<std::string>& systemPreferred);

// The interface language a system language stands for, judged by its likely script: "en_GB" →
// "en", "ja_JP.UTF-8" → "ja", "zh-CN" or "zh-Hans-SG" → "zh-Hans"; "zh-TW" (Traditional) and
// other languages → none. Accepts BCP 47 and POSIX forms.
std::optional<std::string> matchInterfaceLanguage(std::string_view tag);

// The user's languages from the POSIX locale environment, most preferred first: the entries of
// LANGUAGE, then LC_ALL, LC_MESSAGES and LANG. Encodings and modifiers are dropped ("de_DE.UTF-8"
// → "de_DE"); empty values, "C" and "POSIX" are skipped; each language appears once.
std::vector<std::string> systemPreferredLanguages();
// The same over a given environment lookup (returns nullptr for an unset variable).
std::vector<std::string> preferredLanguagesFromEnvironment(
    const std::function<const char*(const char*)>& getenv);

// A BCP 47 tag in canonical case without extensions ("ZH_hans_cn.UTF-8" → "zh-Hans-CN"), or ""
// when `tag` is not a language tag.
std::string normalizeLanguageTag(std::string_view tag);

// The languages a lookup tries, in order: `language` normalised and its more general forms
// ("ja-JP", "ja"), then `source` and its more general forms ("zh-Hans", "zh"), each once. An
// empty or malformed `language` contributes nothing.
std::vector<std::string> candidateLanguages(std::string_view language,
                                            std::string_view source = kSourceLanguage);

// A set of message catalogues, one per language, formatted with ICU. Compiled formats and the
// texts of argument-less messages are cached, so repeating a lookup every frame is cheap. All
// methods are safe to call from any thread.
class Catalogue {
 public:
  struct File {
    std::string language;                                       // a BCP 47 tag
    std::vector<std::pair<std::string, std::string>> messages;  // key → ICU message text
  };

  Catalogue(std::vector<File> files, std::string_view sourceLanguage);
  ~Catalogue();
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  // The message `key` for `language` with `args`, taken from the first candidate language
  // (candidateLanguages) whose catalogue has the key and formatted by that language's rules.
  // A key no catalogue has yields the key itself. A message ICU cannot format yields its raw
  // text, and the first such failure of each message is logged.
  std::string format(std::string_view language, std::string_view key,
                     const MessageArgs& args = {}) const;

  // As format, but failures are returned: NotFound when no candidate has the key,
  // InvalidArgument when ICU rejects the message or its arguments.
  absl::StatusOr<std::string> tryFormat(std::string_view language, std::string_view key,
                                        const MessageArgs& args = {}) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The catalogue built into the program (en, zh-Hans, ja), with source language "zh-Hans".
const Catalogue& builtinCatalogue();

// builtinCatalogue().format(language, key, args).
std::string formatMessage(std::string_view language, std::string_view key,
                          const MessageArgs& args = {});

// The message in the current interface language; what the generated accessors call.
std::string message(std::string_view key, const MessageArgs& args = {});

// Every code point the catalogue can put on screen in `language`, sorted: its texts (every
// catalogue has every message, so none falls back to another language) plus what formatting adds
// (ASCII digits, letters and punctuation, the spaces and signs of formatted numbers, the date
// characters of the long date styles). Computed once per language.
const std::vector<char32_t>& catalogueCodePoints(std::string_view language);

}  // namespace mirkle::locales

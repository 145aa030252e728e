/*
 * Tests how the interface language is chosen, from raw locale strings to one of the supported
 * languages. Environment variables give an ordered list of preferences, tags are normalised and
 * widened into candidates, and the user's setting is weighed against the system list. The cases
 * are tables of plain input and output, and the environment is passed in as a function, so the
 * real one is not touched.
 */
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "locales/catalog.h"

namespace mirkle::locales {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(Languages, NormalizeTag) {
  // Underscores become hyphens and letter case is made regular. Whatever follows "." or "@" is
  // dropped, as is the "-u-" extension. Input that is not a language tag, such as "C", gives an
  // empty string.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"en", "en"},
      {"EN-us", "en-US"},
      {"zh_hans_cn.UTF-8", "zh-Hans-CN"},
      {"ja-JP-u-ca-japanese", "ja-JP"},
      {"de_DE@euro", "de-DE"},
      {"", ""},
      {"!!", ""},
      {"C", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(normalizeLanguageTag(in), want) << in;
}

TEST(Languages, CandidatesGoFromSpecificToGeneralThenToTheSource) {
  // The source language and its parent come last. When the request already is in that chain, as
  // with zh-Hans-CN, nothing is listed twice.
  EXPECT_THAT(candidateLanguages("ja-JP"), ElementsAre("ja-JP", "ja", "zh-Hans", "zh"));
  EXPECT_THAT(candidateLanguages("zh-Hans-CN"), ElementsAre("zh-Hans-CN", "zh-Hans", "zh"));
  EXPECT_THAT(candidateLanguages("en"), ElementsAre("en", "zh-Hans", "zh"));
  EXPECT_THAT(candidateLanguages(""), ElementsAre("zh-Hans", "zh"));
  EXPECT_THAT(candidateLanguages("?"), ElementsAre("zh-Hans", "zh"));
}

TEST(Languages, ResolveInterfaceLanguage) {
  struct Case {
    std::string setting;
    std::vector<std::string> system;
    std::string want;
  };
  // A supported setting wins outright; an unsupported one, such as "fr", is passed over in favour
  // of the system list. That list is read in order: zh-TW and zh_HK do not count as zh-Hans, so
  // ja_JP decides. English is the last resort.
  const std::vector<Case> cases = {
      {"", {"de_DE.UTF-8"}, "en"},
      {"", {"zh_CN.UTF-8"}, "zh-Hans"},
      {"", {"zh-CN"}, "zh-Hans"},
      {"", {"zh-Hans-SG"}, "zh-Hans"},
      {"", {"zh"}, "zh-Hans"},
      {"", {"ja"}, "ja"},
      {"", {"ja_JP"}, "ja"},
      {"", {"en_GB"}, "en"},
      {"", {"zh-TW", "zh_HK", "ja_JP"}, "ja"},
      {"", {"de", "fr_FR", "zh-CN"}, "zh-Hans"},
      {"", {}, "en"},
      {"", {"C", "POSIX"}, "en"},
      {"en", {"ja_JP"}, "en"},
      {"zh-Hans", {"en_US"}, "zh-Hans"},
      {"ja", {}, "ja"},
      {"fr", {"ja_JP"}, "ja"},
      {"zh-TW", {}, "en"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveInterfaceLanguage(c.setting, c.system), c.want)
        << "setting \"" << c.setting << "\" system " << ::testing::PrintToString(c.system);
  }
}

std::vector<std::string> fromEnv(const std::map<std::string, std::string>& env) {
  // Mimics getenv: null for an unset name, otherwise a pointer into the map, which outlives the
  // call.
  return preferredLanguagesFromEnvironment([&env](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });
}

TEST(Languages, SystemPreferredFromTheLocaleEnvironment) {
  // LANGUAGE is split at colons and comes first. Empty entries and "C" are skipped, and the
  // encoding is cut off. An empty LC_ALL adds nothing.
  EXPECT_THAT(fromEnv({{"LANGUAGE", "ja_JP:en_US.UTF-8::C"},
                       {"LC_ALL", ""},
                       {"LC_MESSAGES", "zh_CN.GB18030@cjk"},
                       {"LANG", "C.UTF-8"}}),
              ElementsAre("ja_JP", "en_US", "zh_CN"));
  EXPECT_THAT(fromEnv({{"LC_ALL", "fr_FR.UTF-8"}, {"LANG", "de_DE.UTF-8"}}),
              ElementsAre("fr_FR", "de_DE"));
  EXPECT_THAT(fromEnv({{"LANGUAGE", "de"}, {"LANG", "de.UTF-8"}}), ElementsAre("de"));
  EXPECT_THAT(fromEnv({{"LANG", "POSIX"}}), IsEmpty());
  EXPECT_THAT(fromEnv({}), IsEmpty());
}

}  // namespace
}  // namespace mirkle::locales

#include "locales/catalog.h"

#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "locales/catalog_gen.h"
#include "locales/message_args.h"

namespace mirkle::locales {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr size_t kKeyCount = 374;

// Restores the interface language after a test that changes it.
class CurrentLanguage : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = currentLanguage(); }
  void TearDown() override { setCurrentLanguage(saved_); }

 private:
  std::string saved_;
};

const embedded::Catalogue& catalogueOf(std::string_view language) {
  for (const auto& c : embedded::catalogues()) {
    if (c.language == language) return c;
  }
  // ADD_FAILURE records the failure but does not leave the function, so a reference must still be
  // returned. The first catalogue serves for that, which requires the list not to be empty.
  ADD_FAILURE() << "no catalogue " << language;
  return embedded::catalogues().front();
}

// An absent key gives an empty string and no failure of its own. Callers notice it because the
// result differs from the non-empty text they expect.
std::string textOf(std::string_view language, std::string_view key) {
  for (const auto& m : catalogueOf(language).messages) {
    if (m.key == key) return std::string(m.text);
  }
  return "";
}

// Collects argument names in a set, so a translation may put its arguments in another order or
// repeat one and still compare equal. Kinds are not compared here, only names.
std::set<std::string> namesOf(std::string_view pattern) {
  std::set<std::string> names;
  auto args = messageArguments(pattern);
  // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded here
  // and the dereference below has its own guard.
  EXPECT_TRUE(args.ok()) << pattern << ": " << args.status();
  if (args.ok()) {
    for (const auto& a : *args) names.insert(a.name);
  }
  return names;
}

// Arguments of the right kinds for a message, taken from its English text.
MessageArgs sampleArgs(std::string_view key, int64_t number) {
  MessageArgs args;
  auto params = messageArguments(textOf("en", key));
  // An English text that does not parse gives no arguments here; namesOf is what reports such a
  // text as a failure. Using the English kinds for the other languages relies on their argument
  // names being the same.
  if (!params.ok()) return args;
  for (const auto& param : *params) {
    switch (param.kind) {
      case ArgKind::kNumber:
        args.emplace(param.name, number);
        break;
      case ArgKind::kDate:
        args.emplace(param.name, absl::CivilDay(2026, 12, 15));
        break;
      case ArgKind::kText:
        args.emplace(param.name, std::string("x"));
        break;
    }
  }
  return args;
}

TEST(Catalogues, SameKeysInSameOrderWithSameArgumentNames) {
  ASSERT_EQ(embedded::catalogues().size(), 3u);
  std::vector<std::string_view> languages;
  for (const auto& c : embedded::catalogues()) languages.push_back(c.language);
  EXPECT_THAT(languages, ElementsAre("en", "zh-Hans", "ja"));

  const auto& en = catalogueOf("en").messages;
  // A fatal check, because the loop further down indexes both lists by position. The set below
  // then shows that none of the 296 entries repeats a key.
  ASSERT_EQ(en.size(), kKeyCount);
  std::set<std::string_view> unique;
  for (const auto& m : en) unique.insert(m.key);
  EXPECT_EQ(unique.size(), kKeyCount) << "duplicate keys";

  for (std::string_view lang : {"zh-Hans", "ja"}) {
    const auto& other = catalogueOf(lang).messages;
    ASSERT_EQ(other.size(), en.size()) << lang;
    for (size_t i = 0; i < en.size(); ++i) {
      // Fatal as well: one key missing in the middle would shift the rest, and each later pair
      // would be reported as a mismatch.
      ASSERT_EQ(other[i].key, en[i].key) << lang << " at " << i;
      EXPECT_EQ(namesOf(other[i].text), namesOf(en[i].text)) << lang << " " << en[i].key;
    }
  }
}

TEST(Catalogues, PluralCategoriesFollowEachLanguage) {
  int plurals = 0;
  for (const auto& m : catalogueOf("en").messages) {
    for (const auto& s : branchSelectors(m.text)) {
      EXPECT_TRUE(s == "one" || s == "other") << m.key << ": " << s;
      ++plurals;
    }
  }
  // Without this the loop above would also pass if branchSelectors found nothing at all.
  EXPECT_GT(plurals, 0);
  // Chinese and Japanese have a single cardinal plural category, "other", so a "one" branch in
  // these texts would never be chosen, even for a count of 1.
  for (std::string_view lang : {"zh-Hans", "ja"}) {
    for (const auto& m : catalogueOf(lang).messages) {
      for (const auto& s : branchSelectors(m.text)) EXPECT_EQ(s, "other") << lang << " " << m.key;
    }
  }
}

TEST(Catalogues, SharedTextsAreIdenticalInEveryLanguage) {
  const std::vector<std::pair<std::string_view, std::string_view>> shared = {
      {"langEnglish", "English"},
      {"langSimplifiedChinese", "简体中文"},
      {"langJapanese", "日本語"},
      {"avgPlaceUnit", "/ 8"},
      {"aboutRuntime", "Runtime"},
      {"aboutFramework", "Framework"},
      {"dataDateValue", "{day, date, long}"}};
  // The date entry compares the pattern, not its output: the pattern is the same in the three
  // languages, and the differing long dates come from the formatter's language rules.
  for (const auto& [key, text] : shared) {
    for (std::string_view lang : {"en", "zh-Hans", "ja"}) {
      EXPECT_EQ(textOf(lang, key), text) << lang << " " << key;
    }
  }
}

TEST(Catalogues, EveryMessageFormatsInEveryLanguage) {
  for (const auto& c : embedded::catalogues()) {
    for (const auto& m : c.messages) {
      // The two numbers take different paths in English: 1 selects the "one" branch, while 1234567
      // selects "other" and needs grouping separators.
      for (int64_t n : {int64_t{1}, int64_t{1234567}}) {
        // tryFormat is used because format hides a failure by returning the raw text or the key,
        // which could pass the check for emptiness.
        auto text = builtinCatalogue().tryFormat(c.language, m.key, sampleArgs(m.key, n));
        ASSERT_TRUE(text.ok()) << c.language << " " << m.key << ": " << text.status();
        EXPECT_FALSE(text->empty()) << c.language << " " << m.key;
        // The sample arguments contain no braces, so a brace in the result means that pattern
        // syntax reached the output unformatted.
        EXPECT_THAT(*text, Not(HasSubstr("{"))) << c.language << " " << m.key;
        EXPECT_THAT(*text, Not(HasSubstr("}"))) << c.language << " " << m.key;
      }
    }
  }
}

// Each language's set covers what that language shows, and only its own script: Japanese
// kana are not in the Chinese set, nor Chinese-only hanzi in the Japanese one.
TEST(Catalogues, CodePointsCoverEveryFormattedText) {
  EXPECT_FALSE(std::binary_search(catalogueCodePoints("zh-Hans").begin(),
                                  catalogueCodePoints("zh-Hans").end(), U'の'));
  EXPECT_TRUE(std::binary_search(catalogueCodePoints("ja").begin(), catalogueCodePoints("ja").end(),
                                 U'の'));
  EXPECT_FALSE(std::binary_search(catalogueCodePoints("en").begin(),
                                  catalogueCodePoints("en").end(), U'图'));
  for (const auto& c : embedded::catalogues()) {
    const std::vector<char32_t>& covered = catalogueCodePoints(c.language);
    ASSERT_TRUE(std::is_sorted(covered.begin(), covered.end()));
    ASSERT_EQ(std::adjacent_find(covered.begin(), covered.end()), covered.end());
    for (const auto& m : c.messages) {
      const std::string text = formatMessage(c.language, m.key, sampleArgs(m.key, 1234567));
      const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
      for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        const auto cp = static_cast<char32_t>(u.char32At(i));
        EXPECT_TRUE(std::binary_search(covered.begin(), covered.end(), cp))
            << c.language << " " << m.key << " U+" << std::hex << static_cast<uint32_t>(cp);
      }
    }
  }
}

TEST_F(CurrentLanguage, AccessorsUseTheCurrentLanguage) {
  setCurrentLanguage("en");
  EXPECT_EQ(msg::NavCompendium(), "Compendium");
  EXPECT_EQ(msg::RecordsExported(1234), "Exported 1,234 matches");
  EXPECT_EQ(msg::RecordsImported(3, 1234), "Import done: 3 new, 1,234 already present");
  EXPECT_EQ(msg::TierGroupLabel("S"), "Tier S");
  EXPECT_EQ(msg::FootCompareDown("0.1", "last week"), "▼ 0.1 vs last week");

  setCurrentLanguage("zh-Hans");
  EXPECT_EQ(msg::NavCompendium(), "图鉴");
  EXPECT_EQ(msg::RecordsExported(1234), "已导出 1,234 局战绩");

  setCurrentLanguage("ja");
  EXPECT_EQ(msg::NavCompendium(), "図鑑");
  EXPECT_EQ(currentLanguage(), "ja");
}

TEST_F(CurrentLanguage, PluralsFollowTheLanguageRules) {
  struct Case {
    std::string_view language;
    int64_t count;
    std::string_view want;
  };
  // English uses "other" for 0 as well as for 2, hence "0 games"; 1000 also shows that the count
  // is grouped. Japanese and Chinese keep the same wording for 1.
  for (const Case& c : std::vector<Case>{{"en", 1, "1 game"},
                                         {"en", 2, "2 games"},
                                         {"en", 0, "0 games"},
                                         {"en", 1000, "1,000 games"},
                                         {"ja", 1, "1 戦"},
                                         {"ja", 2, "2 戦"},
                                         {"zh-Hans", 1, "1 局"}}) {
    setCurrentLanguage(c.language);
    EXPECT_EQ(msg::GamesCount(c.count), c.want) << c.language << " " << c.count;
  }
  setCurrentLanguage("en");
  EXPECT_EQ(msg::HeroDataSub(1), "1 hero · click a header to sort");
  EXPECT_EQ(msg::PlaceDistSub(7, 21), "Last 7 days · 21 games");
}

TEST_F(CurrentLanguage, LongDatesPerLanguage) {
  const absl::CivilDay day(2026, 12, 15);
  for (const auto& [language, want] : std::vector<std::pair<std::string, std::string>>{
           {"en", "December 15, 2026"}, {"zh-Hans", "2026年12月15日"}, {"ja", "2026年12月15日"}}) {
    setCurrentLanguage(language);
    EXPECT_EQ(msg::DataDateValue(day), want) << language;
  }
}

// Noon UTC of the day is already tomorrow in UTC+14; the long date must still show the day.
TEST(Catalogue, DateIsTheGivenDayInAnyTimeZone) {
  // createDefault returns a copy owned by the caller. adoptDefault takes ownership of what it is
  // given, which is why the saved zone is released into it at the end rather than passed with
  // get().
  std::unique_ptr<icu::TimeZone> saved(icu::TimeZone::createDefault());
  // The zones lie on both sides of UTC. Noon UTC on 31 December is 02:00 on 1 January in
  // Kiritimati, but 01:00 on 31 December in Pago Pago.
  for (const char* zone : {"Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
    // Built inside the loop, after the default zone has changed, so no formatter from the previous
    // zone can be reused.
    Catalogue catalogue({{"en", {{"d", "{day, date, long}"}}}}, "en");
    EXPECT_EQ(catalogue.format("en", "d", {{"day", absl::CivilDay(2026, 12, 31)}}),
              "December 31, 2026")
        << zone;
  }
  icu::TimeZone::adoptDefault(saved.release());
}

TEST(Catalogue, LookupFallsBackToTheSourceLanguageThenTheKey) {
  Catalogue catalogue({{"en", {{"shared", "English"}}},
                       {"zh-Hans", {{"shared", "中文"}, {"onlySource", "仅中文 {n, number}"}}},
                       {"ja", {{"shared", "日本語"}, {"onlyJa", "日本語だけ"}}}},
                      "zh-Hans");
  struct Case {
    std::string_view language;
    std::string_view key;
    std::string_view want;
  };
  // A tag is first shortened, so "en-GB" finds "en". If that language lacks the key, the source
  // language zh-Hans is tried, as for "de" or an unusable tag. "onlyJa" asked for in English is in
  // neither place, so the key itself comes back; the Japanese text is not searched.
  for (const Case& c : std::vector<Case>{
           {"en", "shared", "English"},
           {"en-GB", "shared", "English"},
           {"ja-JP", "shared", "日本語"},
           {"ja_JP.UTF-8", "shared", "日本語"},
           {"de", "shared", "中文"},
           {"", "shared", "中文"},
           {"not a tag!", "shared", "中文"},
           {"zh-Hans-CN", "shared", "中文"},
           {"en", "onlySource", "仅中文 1,234"},
           {"en", "onlyJa", "onlyJa"},
           {"ja", "missingEverywhere", "missingEverywhere"},
       }) {
    // The argument n is passed for each case, although only "onlySource" uses it: an argument the
    // pattern does not mention is ignored.
    EXPECT_EQ(catalogue.format(c.language, c.key, {{"n", int64_t{1234}}}), c.want)
        << c.language << " " << c.key;
  }
  EXPECT_EQ(catalogue.tryFormat("en", "missingEverywhere").status().code(),
            absl::StatusCode::kNotFound);
}

TEST(Catalogue, FormatsInTheLanguageThatHasTheText) {
  // de has no catalogue, so the source text is used with the source language's rules; a German
  // format would write 1.234.
  Catalogue catalogue({{"en", {{"n", "{n, number}"}}}, {"de", {}}}, "en");
  EXPECT_EQ(catalogue.format("de", "n", {{"n", int64_t{1234}}}), "1,234");
}

TEST(Catalogue, BadMessagesAndArgumentsShowTheRawText) {
  Catalogue catalogue({{"en",
                        {{"broken", "Broken {count, plural, one {x}"},
                         {"number", "Count {n, number}"},
                         {"plain", "It''s {name}"}}}},
                      "en");
  EXPECT_EQ(catalogue.format("en", "broken", {{"count", int64_t{1}}}),
            "Broken {count, plural, one {x}");
  // With no arguments the broken pattern is still returned raw, just as with them; the fault lies
  // in the text and not in what was passed.
  EXPECT_EQ(catalogue.format("en", "broken"), "Broken {count, plural, one {x}");
  EXPECT_EQ(catalogue.tryFormat("en", "broken").status().code(),
            absl::StatusCode::kInvalidArgument);

  // The pattern is valid here but the argument has the wrong kind, text for a number. That also
  // falls back to the raw pattern.
  EXPECT_EQ(catalogue.format("en", "number", {{"n", std::string("many")}}), "Count {n, number}");
  EXPECT_FALSE(catalogue.tryFormat("en", "number", {{"n", std::string("many")}}).ok());
  // The failure is not cached: good arguments still format.
  EXPECT_EQ(catalogue.format("en", "number", {{"n", int64_t{5}}}), "Count 5");

  // In ICU patterns two apostrophes stand for one literal apostrophe. Neither 0xFF nor 0xFE can
  // occur in valid UTF-8, so each byte becomes its own U+FFFD replacement character.
  EXPECT_EQ(catalogue.format("en", "plain", {{"name", std::string("\xff\xfe")}}),
            "It's \uFFFD\uFFFD");
}

TEST(Catalogue, ConcurrentLookupsAgree) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      const std::string language = t % 2 == 0 ? "en" : "ja";
      for (int i = 0; i < 200; ++i) {
        const std::string text =
            formatMessage(language, "imgCachedCount", {{"done", int64_t{i}}, {"total", 1000}});
        const std::string want = std::to_string(i) + " / 1,000";
        if (text != want) ++wrong;
        if (formatMessage(language, "navCompendium").empty()) ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace mirkle::locales

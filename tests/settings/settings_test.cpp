#include "settings/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/atomic_file.h"

namespace mirkle {

// Readable failure output: a Settings is shown as its file form.
void PrintTo(const Settings& s, std::ostream* os) { *os << encodeSettings(s); }
void PrintTo(const FilterState& f, std::ostream* os) {
  *os << "{" << f.view << ", " << f.mode << ", tier " << f.tier << ", race "
      << (f.race == neutralRaceValue ? "<neutral>" : "\"" + f.race + "\"") << ", mechanic \""
      << f.mechanic << "\"}";
}

namespace {

namespace fs = std::filesystem;

class SettingsFileTest : public ::testing::Test {
 protected:
  // The process id and the test name keep tests that run in parallel out of each other's folders.
  // The folder is emptied first because an aborted run never reaches TearDown, and a process id
  // can come round again.
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("settings_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the file anew on every call, which the table needs: loading an undecodable file moves
  // it away. EXPECT is used because ASSERT cannot return from a function that has a result.
  Settings loadBytes(const std::string& bytes) {
    fs::path p = dir_ / "settings.json";
    EXPECT_TRUE(writeFileAtomic(p, bytes).ok());
    return loadSettings(p);
  }

  fs::path dir_;
};

// One row of the load table. `expect` edits a default Settings into the wanted result, so a row
// names only the members its JSON changes.
struct LoadCase {
  const char* name;
  std::string json;
  std::function<void(Settings&)> expect;  // the changes from the defaults
};

// For rows whose input must leave nothing behind, not even the valid members that come before the
// error.
void defaults(Settings&) {}

// Object nested `levels` deep in total, with "theme" set in the outermost object.
std::string nested(int levels) {
  // The object is one level and the arrays are the rest: nested(3) gives
  // {"theme":"dark","x":[[]]}. `levels` must be at least 2, since 1 leaves "x" without a value and
  // 0 would turn -1 into a huge size_t.
  return "{\"theme\":\"dark\",\"x\":" + std::string(static_cast<size_t>(levels - 1), '[') +
         std::string(static_cast<size_t>(levels - 1), ']') + "}";
}

TEST_F(SettingsFileTest, LoadCases) {
  const std::vector<LoadCase> cases = {
      {"empty file", "", defaults},
      {"only notifications off", R"({"notifications": false})",
       [](Settings& s) { s.Notifications = false; }},
      {"every member",
       R"({"theme":"light","startPage":"settings","language":"ja","notifications":false,
           "closeAction":"quit","logScanConsent":false,"logScanDir":"/games/hs",
           "chooserFolder":"/home/ann/Games","statsRangeDays":90,
           "filters":{"view":"spells","mode":"duos","tier":3,"race":"","mechanic":"TAUNT"}})",
       [](Settings& s) {
         s.Theme = "light";
         s.StartPage = "settings";
         s.Language = "ja";
         s.Notifications = false;
         s.CloseAction = "quit";
         s.LogScanConsent = false;
         s.LogScanDir = "/games/hs";
         s.ChooserFolder = "/home/ann/Games";
         s.StatsRangeDays = 90;
         s.Filters = CompendiumFilters{"spells", "duos", 3, "", "TAUNT"};
       }},
      {"interface size and system title bar", R"({"interfaceSize":120,"systemTitleBar":true})",
       [](Settings& s) {
         s.InterfaceSize = 120;
         s.SystemTitleBar = true;
       }},
      {"interface size outside its range", R"({"interfaceSize":250,"theme":"dark"})",
       [](Settings& s) { s.Theme = "dark"; }},
      {"interface size below its range", R"({"interfaceSize":79,"theme":"dark"})",
       [](Settings& s) { s.Theme = "dark"; }},
      {"interface size as a fraction", R"({"interfaceSize":1.5,"theme":"dark"})", defaults},
      {"theme with capital", R"({"theme":"Dark"})", defaults},
      {"language with region", R"({"language":"zh-CN"})", defaults},
      {"language in other case", R"({"language":"ZH-hans"})", defaults},
      {"language kept", R"({"language":"zh-Hans"})", [](Settings& s) { s.Language = "zh-Hans"; }},
      {"range outside the set", R"({"statsRangeDays":14,"theme":"dark"})",
       [](Settings& s) { s.Theme = "dark"; }},
      {"unknown start page", R"({"startPage":"stats"})", defaults},
      {"unknown close action", R"({"closeAction":"hide"})", defaults},
      {"close action in other case", R"({"closeAction":"Quit"})", defaults},
      {"close action kept", R"({"closeAction":"quit"})",
       [](Settings& s) { s.CloseAction = "quit"; }},
      {"number for the close action", R"({"theme":"dark","closeAction":1})", defaults},
      {"range as text", R"({"theme":"dark","statsRangeDays":"30"})", defaults},
      {"range with fraction", R"({"theme":"dark","statsRangeDays":30.5})", defaults},
      {"range with exponent", R"({"theme":"dark","statsRangeDays":3e1})", defaults},
      {"range written as float", R"({"theme":"dark","statsRangeDays":30.0})", defaults},
      {"range beyond 64 bits", R"({"theme":"dark","statsRangeDays":9223372036854775808})",
       defaults},
      {"range beyond int but within 64 bits",
       R"({"theme":"dark","statsRangeDays":9223372036854775807})",
       [](Settings& s) { s.Theme = "dark"; }},
      {"boolean as text", R"({"theme":"dark","notifications":"false"})", defaults},
      {"number for a string", R"({"theme":1})", defaults},
      {"object for a string", R"({"theme":{"v":"dark"}})", defaults},
      {"array for filters", R"({"theme":"dark","filters":[]})", defaults},
      {"text for the tier", R"({"theme":"dark","filters":{"tier":"3"}})", defaults},
      {"number for the consent", R"({"theme":"dark","logScanConsent":1})", defaults},
      {"later key in other case wins", R"({"theme":"light","THEME":"dark"})",
       [](Settings& s) { s.Theme = "dark"; }},
      {"later key wins", R"({"Theme":"dark","theme":"light","notifications":false,
                             "NOTIFICATIONS":true})",
       [](Settings& s) { s.Theme = "light"; }},
      {"mixed case keys", R"({"StartPage":"settings","STATSRANGEDAYS":7})",
       [](Settings& s) {
         s.StartPage = "settings";
         s.StatsRangeDays = 7;
       }},
      {"long s folds to s", "{\"\xC5\xBFtartPage\":\"settings\"}",
       [](Settings& s) { s.StartPage = "settings"; }},
      {"escaped key", R"({"\u0074heme":"dark"})", [](Settings& s) { s.Theme = "dark"; }},
      {"null keeps plain members", R"({"theme":"dark","theme":null,"notifications":false,
                                      "notifications":null,"statsRangeDays":null})",
       [](Settings& s) {
         s.Theme = "dark";
         s.Notifications = false;
       }},
      {"null clears optional members",
       R"({"logScanConsent":true,"logScanConsent":null,"filters":{"view":"heroes"},
           "filters":null})",
       defaults},
      {"null clears a filter member", R"({"filters":{"tier":3,"race":"BEAST","tier":null}})",
       [](Settings& s) { s.Filters = CompendiumFilters{.Race = "BEAST"}; }},
      {"empty filters object", R"({"filters":{}})",
       [](Settings& s) { s.Filters = CompendiumFilters{}; }},
      {"second filters object applies on top",
       R"({"filters":{"view":"heroes","tier":3},"FILTERS":{"tier":5,"mode":"duos"}})",
       [](Settings& s) {
         s.Filters = CompendiumFilters{"heroes", "duos", 5, {}, {}};
       }},
      {"filters after null start afresh",
       R"({"filters":{"view":"heroes"},"filters":null,"filters":{"mode":"duos"}})",
       [](Settings& s) { s.Filters = CompendiumFilters{.Mode = "duos"}; }},
      {"filter keys in any case, last wins", R"({"filters":{"VIEW":"spells","View":"heroes"}})",
       [](Settings& s) { s.Filters = CompendiumFilters{.View = "heroes"}; }},
      {"unknown keys ignored at every level",
       R"({"extra":{"theme":"light","a":[1,{"b":null}]},"theme":"dark",
           "filters":{"theme":"x","filters":{"view":"spells"},"view":"heroes"}})",
       [](Settings& s) {
         s.Theme = "dark";
         s.Filters = CompendiumFilters{.View = "heroes"};
       }},
      {"huge numbers under unknown keys",
       "{\"a\":1e400,\"b\":-" + std::string(400, '9') + ",\"c\":[0.5e-400],\"theme\":\"dark\"}",
       [](Settings& s) { s.Theme = "dark"; }},
      {"bytes that are not UTF-8 become U+FFFD", "{\"logScanDir\":\"/a\xFF\xE2\x82z\"}",
       [](Settings& s) { s.LogScanDir = "/a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz"; }},
      {"lone surrogates become U+FFFD, pairs decode",
       R"({"logScanDir":"\ud800x\udc00\ud83d\ude00"})",
       [](Settings& s) { s.LogScanDir = "\xEF\xBF\xBDx\xEF\xBF\xBD\xF0\x9F\x98\x80"; }},
      {"escaped quote inside a value", R"({"logScanDir":"a\"}","theme":"dark"})",
       [](Settings& s) {
         s.LogScanDir = "a\"}";
         s.Theme = "dark";
       }},
      {"trailing newline", "{\"theme\":\"dark\"}\n", [](Settings& s) { s.Theme = "dark"; }},
      {"truncated", R"({"theme":"dark","notifications":fal)", defaults},
      {"unterminated", R"({"theme":"dark")", defaults},
      {"trailing garbage", R"({"theme":"dark"} x)", defaults},
      {"second document", R"({"theme":"dark"}{})", defaults},
      {"comment", R"({"theme":"dark" /* mine */})", defaults},
      {"byte order mark", "\xEF\xBB\xBF{\"theme\":\"dark\"}", defaults},
      {"control byte in a string", "{\"theme\":\"dark\",\"x\":\"a\tb\"}", defaults},
      {"not UTF-8 outside strings", "{\"theme\":\"dark\"\xFF}", defaults},
      {"top level array", R"([{"theme":"dark"}])", defaults},
      {"top level string", R"("dark")", defaults},
      {"top level number", "7", defaults},
      {"top level null", "null", defaults},
      {"nesting at the limit", nested(10000), [](Settings& s) { s.Theme = "dark"; }},
      {"nesting beyond the limit", nested(10001), defaults},
      {"deeply nested",
       "{\"theme\":\"dark\",\"x\":" + std::string(500000, '[') + std::string(500000, ']') + "}",
       defaults},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Settings want;
    c.expect(want);
    EXPECT_EQ(loadBytes(c.json), want);
  }
}

// Spells the defaults out as literals. The other tests compare with Settings{} and would silently
// follow a changed default.
TEST_F(SettingsFileTest, MissingOrUnreadableFileGivesDefaults) {
  Settings want;
  EXPECT_EQ(want.Theme, "system");
  EXPECT_EQ(want.StartPage, "home");
  EXPECT_EQ(want.Language, "");
  EXPECT_TRUE(want.Notifications);
  EXPECT_EQ(want.LogScanConsent, std::nullopt);
  EXPECT_EQ(want.LogScanDir, "");
  EXPECT_EQ(want.StatsRangeDays, 0);
  EXPECT_EQ(want.Filters, std::nullopt);
  EXPECT_EQ(loadSettings(dir_ / "missing.json"), want);
  EXPECT_EQ(loadSettings(dir_), want);  // a directory cannot be read as a file
}

// A file that does not decode is kept aside before the defaults can be saved over it.
TEST_F(SettingsFileTest, UndecodableFileIsKeptAsideByteForByte) {
  // Cut off after a colon, so the decode fails although the theme before it was complete.
  const std::string broken = "{\"theme\":\"dark\",\"language\":";
  EXPECT_EQ(loadBytes(broken), Settings{});
  // The original name is free again, so a later save has nothing to overwrite.
  EXPECT_FALSE(fs::exists(dir_ / "settings.json"));
  int kept = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name.starts_with("settings.unreadable-") && name.ends_with(".json")) << name;
    // The copy holds the exact bytes, not a re-encoded form of what could be read.
    EXPECT_EQ(*readFile(e.path()), broken);
    ++kept;
  }
  // Exactly one entry also shows that no temporary file was left in the folder.
  EXPECT_EQ(kept, 1);
}

// One too large to read is the user's file as well: kept aside, not saved over.
TEST_F(SettingsFileTest, OversizedFileIsKeptAsideAndLogged) {
  // Valid JSON padded with spaces to just over and exactly at the limit.
  std::string body = R"({"theme":"dark"})";
  // The body is 16 bytes long, so the padding brings the total to one byte above the limit. Spaces
  // after the object are valid JSON, which leaves size as the only reason to refuse the file.
  std::string over = body + std::string(maxSettingsFileBytes + 1 - body.size(), ' ');
  std::string atLimit = body + std::string(maxSettingsFileBytes - body.size(), ' ');

  ::testing::internal::CaptureStderr();
  // Only the load runs under the capture, so the log holds what loading and writing the file print
  // and no test failures.
  Settings loaded = loadBytes(over);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(loaded, Settings{});
  EXPECT_THAT(log, ::testing::HasSubstr("kept as settings.unreadable-"));
  EXPECT_FALSE(fs::exists(dir_ / "settings.json"));
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(dir_)) kept.push_back(e.path());
  // Stops here if the count is wrong, because kept[0] is read next.
  ASSERT_EQ(kept.size(), 1u);
  // Passes a limit one byte larger than the one for settings, so that the oversized file can be
  // read back whole.
  EXPECT_EQ(*readFile(kept[0], maxSettingsFileBytes + 1), over);

  // The limit is inclusive: a file of exactly that size loads.
  EXPECT_EQ(loadBytes(atLimit).Theme, "dark");
}

// Decoding checks types only. Values outside their sets pass through as written until
// normalizeSettings puts them back to their defaults, which loadSettings has already done for its
// caller.
TEST(SettingsDecode, KeepsValuesAsReadUntilNormalised) {
  absl::StatusOr<Settings> s =
      decodeSettings(R"({"theme":"Dark","startPage":"stats","statsRangeDays":14})");
  ASSERT_TRUE(s.ok()) << s.status();
  EXPECT_EQ(s->Theme, "Dark");
  EXPECT_EQ(s->StartPage, "stats");
  EXPECT_EQ(s->StatsRangeDays, 14);
  normalizeSettings(*s);
  EXPECT_EQ(*s, Settings{});

  absl::StatusOr<Settings> bad = decodeSettings(R"({"statsRangeDays":"30"})");
  ASSERT_FALSE(bad.ok());
  // The message names the offending key, so a log line shows which member broke the file.
  EXPECT_THAT(std::string(bad.status().message()), ::testing::HasSubstr("statsRangeDays"));
}

// Members that hold an empty string, zero or nullopt are left out, while theme, startPage and
// notifications are written even at their defaults.
TEST(SettingsEncode, FreshFileAfterChoosingDark) {
  Settings s;
  s.Theme = "dark";
  EXPECT_EQ(encodeSettings(s),
            "{\n"
            "  \"theme\": \"dark\",\n"
            "  \"startPage\": \"home\",\n"
            "  \"notifications\": true\n"
            "}");
}

TEST(SettingsEncode, EveryMemberInOrder) {
  Settings s;
  s.Theme = "light";
  s.StartPage = "settings";
  s.Language = "zh-Hans";
  s.Notifications = false;
  s.CloseAction = "quit";
  s.LogScanConsent = false;
  s.LogScanDir = "/games/hs";
  s.ChooserFolder = "/home/ann";
  s.StatsRangeDays = 7;
  s.Filters = CompendiumFilters{"minions", "duos", 6, "", "DIVINE_SHIELD"};
  s.InterfaceSize = 150;
  s.SystemTitleBar = true;
  EXPECT_EQ(encodeSettings(s),
            "{\n"
            "  \"theme\": \"light\",\n"
            "  \"startPage\": \"settings\",\n"
            "  \"language\": \"zh-Hans\",\n"
            "  \"notifications\": false,\n"
            "  \"closeAction\": \"quit\",\n"
            "  \"logScanConsent\": false,\n"
            "  \"logScanDir\": \"/games/hs\",\n"
            "  \"chooserFolder\": \"/home/ann\",\n"
            "  \"statsRangeDays\": 7,\n"
            "  \"filters\": {\n"
            "    \"view\": \"minions\",\n"
            "    \"mode\": \"duos\",\n"
            "    \"tier\": 6,\n"
            "    \"race\": \"\",\n"
            "    \"mechanic\": \"DIVINE_SHIELD\"\n"
            "  },\n"
            "  \"interfaceSize\": 150,\n"
            "  \"systemTitleBar\": true\n"
            "}");
}

TEST(SettingsEncode, DefaultFilterIsStoredAsViewAndModeOnly) {
  Settings s;
  s.Filters = FilterState{}.persisted();
  EXPECT_EQ(encodeSettings(s),
            "{\n"
            "  \"theme\": \"system\",\n"
            "  \"startPage\": \"home\",\n"
            "  \"notifications\": true,\n"
            "  \"filters\": {\n"
            "    \"view\": \"minions\",\n"
            "    \"mode\": \"solo\"\n"
            "  }\n"
            "}");
}

// A path with a stray byte still gives a file that decodes, but it comes back changed: the single
// byte 0xFF returns as the three bytes of U+FFFD.
TEST(SettingsEncode, InvalidUtf8IsReplacedNotFatal) {
  Settings s;
  s.LogScanDir = "/a\xFF";
  absl::StatusOr<Settings> back = decodeSettings(encodeSettings(s));
  ASSERT_TRUE(back.ok()) << back.status();
  EXPECT_EQ(back->LogScanDir, "/a\xEF\xBF\xBD");
}

TEST(Filters, FromSettings) {
  struct Case {
    const char* name;
    std::optional<CompendiumFilters> in;
    FilterState want;
  };
  const std::vector<Case> cases = {
      {"none stored", std::nullopt, {"minions", "solo", 0, "", ""}},
      {"nothing present", CompendiumFilters{}, {"minions", "solo", 0, "", ""}},
      {"heroes, tier 9, empty race",
       CompendiumFilters{.View = "heroes", .Tier = 9, .Race = ""},
       {"heroes", "solo", 0, neutralRaceValue, ""}},
      {"every member valid",
       CompendiumFilters{"spells", "duos", 7, "BEAST", "TAUNT"},
       {"spells", "duos", 7, "BEAST", "TAUNT"}},
      {"unknown view and mode",
       CompendiumFilters{.View = "Heroes", .Mode = "DUOS"},
       {"minions", "solo", 0, "", ""}},
      {"tier below range", CompendiumFilters{.Tier = 0}, {"minions", "solo", 0, "", ""}},
      {"negative tier", CompendiumFilters{.Tier = -1}, {"minions", "solo", 0, "", ""}},
      {"tier 1", CompendiumFilters{.Tier = 1}, {"minions", "solo", 1, "", ""}},
      {"tier 8", CompendiumFilters{.Tier = 8}, {"minions", "solo", 0, "", ""}},
      {"present empty mechanic", CompendiumFilters{.Mechanic = ""}, {"minions", "solo", 0, "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(filtersFromSettings(c.in), c.want);
  }
}

TEST(Filters, Persisted) {
  EXPECT_EQ(FilterState{}.persisted(), (CompendiumFilters{"minions", "solo", {}, {}, {}}));
  EXPECT_EQ((FilterState{"heroes", "duos", 4, neutralRaceValue, "TAUNT"}.persisted()),
            (CompendiumFilters{"heroes", "duos", 4, "", "TAUNT"}));
  EXPECT_EQ((FilterState{"spells", "solo", 0, "MURLOC", ""}.persisted()),
            (CompendiumFilters{"spells", "solo", {}, "MURLOC", {}}));
  EXPECT_EQ(neutralRaceValue.size(), 8u);
  EXPECT_EQ(neutralRaceValue[0], '\0');
  EXPECT_EQ(neutralRaceValue.substr(1), "neutral");
}

// Every valid in-memory state survives persisting, and also a trip through the file form.
TEST(Filters, RoundTripEveryValidState) {
  int checked = 0;
  for (const char* view : {"minions", "spells", "heroes"}) {
    for (const char* mode : {"solo", "duos"}) {
      for (int tier = 0; tier <= 7; ++tier) {
        for (const std::string& race : {std::string(), std::string("BEAST"), neutralRaceValue}) {
          for (const char* mechanic : {"", "TAUNT"}) {
            FilterState s{view, mode, tier, race, mechanic};
            SCOPED_TRACE(::testing::PrintToString(s));
            ASSERT_EQ(filtersFromSettings(s.persisted()), s);
            Settings stored;
            stored.Filters = s.persisted();
            absl::StatusOr<Settings> back = decodeSettings(encodeSettings(stored));
            ASSERT_TRUE(back.ok()) << back.status();
            ASSERT_EQ(filtersFromSettings(back->Filters), s);
            ++checked;
          }
        }
      }
    }
  }
  EXPECT_EQ(checked, 3 * 2 * 8 * 3 * 2);
}

TEST_F(SettingsFileTest, SaveCreatesParentsAndLoadsBack) {
  mode_t old = ::umask(022);
  Settings s;
  s.Theme = "dark";
  s.LogScanConsent = true;
  s.StatsRangeDays = 30;
  s.Filters = FilterState{"heroes", "duos", 2, neutralRaceValue, ""}.persisted();
  fs::path p = dir_ / "a" / "b" / "settings.json";
  absl::Status st = saveSettings(p, s);
  ::umask(old);
  ASSERT_TRUE(st.ok()) << st;

  EXPECT_EQ(loadSettings(p), s);
  EXPECT_EQ(*readFile(p), encodeSettings(s));
  EXPECT_EQ(std::distance(fs::directory_iterator(p.parent_path()), {}), 1);
  // The user's own settings: private folders and file whatever the umask.
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "a").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(p.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Saving again replaces the file.
  s.Theme = "light";
  ASSERT_TRUE(saveSettings(p, s).ok());
  EXPECT_EQ(loadSettings(p).Theme, "light");
}

TEST_F(SettingsFileTest, SaveErrors) {
  absl::Status empty = saveSettings("", Settings{});
  EXPECT_FALSE(empty.ok());
  EXPECT_EQ(empty.message(), "settings path is empty");

  // A regular file where a parent directory belongs.
  fs::path blocker = dir_ / "file.txt";
  ASSERT_TRUE(writeFileAtomic(blocker, "x").ok());
  // The first path has the file as its direct parent; the second would need a new folder beneath
  // it. Both must fail without touching the file.
  EXPECT_FALSE(saveSettings(blocker / "settings.json", Settings{}).ok());
  EXPECT_FALSE(saveSettings(blocker / "deeper" / "settings.json", Settings{}).ok());
  EXPECT_EQ(*readFile(blocker), "x");

  // A folder holds the file's name: an error, and the folder stays as it was.
  fs::path p = dir_ / "settings.json";
  // The folder is given a file inside so that a save which cleared the way for itself would be
  // noticed.
  fs::create_directory(p);
  ASSERT_TRUE(writeFileAtomic(p / "inside", "x").ok());
  EXPECT_FALSE(saveSettings(p, Settings{}).ok());
  EXPECT_EQ(*readFile(p / "inside"), "x");
}

}  // namespace
}  // namespace mirkle

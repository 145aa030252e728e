#include "data/package_files.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "locales/apperr.h"
#include "platform/atomic_file.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The tests only read from here. Everything they write goes under the fixture's dir_, so a run
// leaves the golden files as they were.
const fs::path kGoldenDir = fs::path(MIRKLE_TEST_DATA_DIR) / "package_files";

// The message key of a localized error, or "" when the status carries none.
std::string errKey(const absl::Status& st) {
  // An empty result only says that no key was found, not that the call failed. Tests that expect
  // "" therefore also check the status code or ok().
  auto info = locales::localizedErrorInfo(st);
  return info ? info->key : "";
}

std::string slurp(const fs::path& path) {
  // gtest's ASSERT_ macros cannot be used in a function that returns a value, so a failed read is
  // recorded with EXPECT_ and the caller goes on with "". Two failed reads would compare equal,
  // but the test is already marked as failed by then.
  absl::StatusOr<std::string> bytes = readFile(path);
  EXPECT_TRUE(bytes.ok()) << path << ": " << bytes.status();
  return bytes.ok() ? *bytes : "";
}

void put(const fs::path& path, const std::string& bytes) {
  // Binary mode keeps newlines and odd bytes exactly as given, and truncation lets a test reuse
  // one path for several contents. The ASSERT_ below returns from put() only; the calling test
  // continues.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

// gtest builds a new fixture object for each test, so no two tests share a directory and their
// order does not matter.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, which is why it gets a mutable string and
    // why dir_ is set only afterwards. If it fails, dir_ stays empty and the test body is not run.
    std::string tmpl = (fs::temp_directory_path() / "mirkle-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // The error_code overload keeps a failed cleanup from throwing out of TearDown and failing a
    // test that passed.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

// --- Records used across the tests --------------------------------------------------------

std::vector<Minion> goldenPool() {
  // The first minion fills the optional fields, golden version included. The second leaves its
  // text, attack, health and lists at their defaults, so the golden file also pins which keys
  // disappear, and its CJK name shows that such text is written unescaped.
  Minion cat;
  cat.ID = "BG_TEST_001";
  cat.Name = "Alley Cat";
  cat.Text = "<b>Battlecry:</b> Summon a 1/1 Cat.";
  cat.Attack = 1;
  cat.Health = 1;
  cat.Race = "BEAST";
  cat.Races = {"BEAST"};
  cat.TechLevel = 1;
  cat.Mechanics = {"BATTLECRY"};
  cat.Golden = GoldenStats{"BG_TEST_001_G", 2, 2};
  Minion zero;
  zero.ID = "BG_TEST_002";
  zero.Name = "零号";
  zero.TechLevel = 7;
  zero.Elite = true;
  zero.DuosOnly = true;
  return {cat, zero};
}

std::vector<Spell> goldenSpells() {
  Spell coin;
  coin.ID = "BG_SPELL_01";
  coin.Name = "Tavern Coin";
  coin.Text = "Gain 1 Gold.";
  coin.TechLevel = 1;
  coin.Mechanics = {"DISCOVER"};
  // Not in alphabetical order on purpose of comparison: a writer or reader that sorted the list
  // would no longer match.
  coin.Races = {"PIRATE", "MURLOC"};
  coin.DuosOnly = true;
  Spell quoted;
  // Contains both characters that JSON must escape here, the double quote and the backslash.
  quoted.ID = "BG_SPELL_02";
  quoted.Name = "\"Quoted\" \\ name";
  quoted.TechLevel = 3;
  return {coin, quoted};
}

std::vector<Hero> goldenHeroes() {
  Hero tess;
  tess.ID = "BG_HERO_01";
  tess.Name = "Tess";
  tess.Text = "Hero text";
  tess.Armor = 5;
  tess.Health = 30;
  tess.Races = {"UNDEAD"};
  tess.DuosOnly = true;
  tess.HeroPower = HeroPower{"BG_HERO_01p", "Rummage", "Get a copy."};
  tess.DbfId = 12345;
  Hero plain;
  plain.ID = "BG_HERO_02";
  plain.Name = "Plain";
  // The power is present but its last field is empty, which differs from a hero without any power;
  // the round-trip test covers that case with reset().
  plain.HeroPower = HeroPower{"BG_HERO_02p", "Nothing", ""};
  return {tess, plain};
}

HeroArchive goldenArchive() {
  Hero h;
  h.ID = "BG_HERO_01";
  h.Name = "Tess";
  h.DbfId = 12345;
  HeroArchive a;
  a.Heroes = {h};
  // As text "1001" sorts before "99", while by number, and in the order listed here, 99 comes
  // first. The golden file thus fixes which order the writer uses.
  a.SkinDbfs = {{"99", "BG_HERO_01"}, {"1001", "BG_HERO_01"}};
  return a;
}

DataMeta goldenMeta() {
  DataMeta m;
  // The golden meta.json holds the schema as a literal number, so changing kPackageSchema makes
  // the golden test fail until that file is updated too.
  m.Schema = kPackageSchema;
  // The quotes are part of an HTTP ETag value and have to survive the round trip.
  m.ETag = "\"abc-123\"";
  m.LastModified = "Tue, 01 Dec 2026 10:00:00 GMT";
  m.DownloadedAt = "2026-12-15T09:00:00+08:00";
  // The counts are plain data that nobody compares with the lists: SpellCount is 1 although
  // goldenSpells() returns two spells.
  m.PoolCount = 2;
  m.SpellCount = 1;
  m.HeroCount = 1;
  return m;
}

// --- Exact file text ----------------------------------------------------------------------

// Each file kind written by its writer matches a hand-written file byte for byte (key order,
// omissions, two-space indentation, no escaping of markup or CJK), and that file decodes back
// to the same record.
class GoldenFiles : public TempDir {};

TEST_F(GoldenFiles, WritersProduceExactTextAndItReadsBack) {
  // The locale shows up in the written file names only. The golden files carry no locale in their
  // names, hence the table of name pairs below.
  const std::string loc = "zhCN";
  ASSERT_TRUE(writePoolFile(dir_, loc, goldenPool()).ok());
  ASSERT_TRUE(writeSpellsFile(dir_, loc, goldenSpells()).ok());
  ASSERT_TRUE(writeHeroesFile(dir_, loc, goldenHeroes()).ok());
  ASSERT_TRUE(writeHeroArchiveFile(dir_, loc, goldenArchive()).ok());
  ASSERT_TRUE(writeMetaFile(dir_, loc, goldenMeta()).ok());

  struct Case {
    const char* written;
    const char* golden;
  };
  for (const Case& c :
       {Case{"pool.zhCN.json", "pool.json"}, Case{"spells.zhCN.json", "spells.json"},
        Case{"heroes.zhCN.json", "heroes.json"}, Case{"heroArchive.zhCN.json", "heroArchive.json"},
        Case{"meta.zhCN.json", "meta.json"}}) {
    // Compares raw text, not parsed JSON, so a changed key order, indent or final newline counts
    // as a difference.
    EXPECT_EQ(slurp(dir_ / c.written), slurp(kGoldenDir / c.golden)) << c.written;
  }

  // Decodes the hand-written files, not the ones just written, so a mistake made alike in the
  // writer and the reader cannot cancel out.
  EXPECT_EQ(decodePool(slurp(kGoldenDir / "pool.json")).value(), goldenPool());
  EXPECT_EQ(decodeSpells(slurp(kGoldenDir / "spells.json")).value(), goldenSpells());
  EXPECT_EQ(decodeHeroes(slurp(kGoldenDir / "heroes.json")).value(), goldenHeroes());
  EXPECT_EQ(decodeHeroArchive(slurp(kGoldenDir / "heroArchive.json")).value(), goldenArchive());
  EXPECT_EQ(decodeDataMeta(slurp(kGoldenDir / "meta.json")).value(), goldenMeta());
}

// Default records show the least a file may hold: the archive keeps "heroes" as null, and the meta
// keeps "downloadedAt" and "poolCount".
TEST_F(GoldenFiles, EmptyArchiveAndMetaKeepOnlyTheirAlwaysWrittenKeys) {
  ASSERT_TRUE(writeHeroArchiveFile(dir_, "enUS", HeroArchive{}).ok());
  ASSERT_TRUE(writeMetaFile(dir_, "enUS", DataMeta{}).ok());
  EXPECT_EQ(slurp(dir_ / "heroArchive.enUS.json"), slurp(kGoldenDir / "heroArchive.empty.json"));
  EXPECT_EQ(slurp(dir_ / "meta.enUS.json"), slurp(kGoldenDir / "meta.empty.json"));
}

// --- Omission rules -----------------------------------------------------------------------

std::vector<std::string> keysOf(const nlohmann::ordered_json& obj) {
  // ordered_json iterates in insertion order, so comparing the returned list checks the order of
  // the keys as well as their presence. The plain json type would hand them back sorted.
  std::vector<std::string> keys;
  for (const auto& item : obj.items()) keys.push_back(item.key());
  return keys;
}

TEST(Encoding, EmptyFieldsAreLeftOutAndRequiredOnesStay) {
  using Keys = std::vector<std::string>;
  Minion m;  // Text empty, Attack 0, no golden version
  m.ID = "X";
  m.Name = "N";
  m.Health = 3;
  // Attack is 0 and drops out, while techLevel is also 0 but is still written, because it is one
  // of the required keys.
  EXPECT_EQ(keysOf(toJSON(m)), (Keys{"id", "name", "health", "techLevel"}));
  EXPECT_EQ(toJSON(m)["techLevel"], 0);

  // A golden version is written whole even when its numbers are zero.
  m.Golden = GoldenStats{};
  // Presence of the golden version decides, not its content; otherwise a minion with an all-zero
  // version would read back as having none.
  EXPECT_EQ(keysOf(toJSON(m)["golden"]), (Keys{"id", "attack", "health"}));

  EXPECT_EQ(keysOf(toJSON(Spell{})), (Keys{"id", "name", "techLevel"}));
  EXPECT_EQ(keysOf(toJSON(Hero{})), (Keys{"id", "name"}));
  EXPECT_EQ(keysOf(toJSON(HeroPower{})), (Keys{"id", "name"}));
  EXPECT_EQ(keysOf(toJSON(DataMeta{})), (Keys{"downloadedAt", "poolCount"}));

  // Archive: heroes without skins has no skinDbfs key; skins without heroes keep heroes null.
  HeroArchive a = goldenArchive();
  a.SkinDbfs.clear();
  EXPECT_EQ(keysOf(toJSON(a)), (Keys{"heroes"}));
  HeroArchive skinsOnly;
  skinsOnly.SkinDbfs = {{"7", "H"}};
  // The exact text also shows that the encoder adds no newline after the last brace.
  EXPECT_EQ(encodeJSON(toJSON(skinsOnly)),
            "{\n  \"heroes\": null,\n  \"skinDbfs\": {\n    \"7\": \"H\"\n  }\n}");

  // An empty list is written as "[]", not as null as in the archive. The list readers later reject
  // both forms as empty.
  EXPECT_EQ(encodeJSON(toJSON(std::vector<Minion>{})), "[]");
}

TEST(Encoding, InvalidUtf8IsReplacedNotThrown) {
  Minion m;
  // The byte 0xFF can never occur in valid UTF-8, and nlohmann's dump() throws on it by default.
  // The space after \xff matters: a hex escape takes in every hex digit that follows, so a "b"
  // directly behind it would become part of the number.
  m.Name = std::string("bad \xff byte");
  std::string text;
  ASSERT_NO_THROW(text = encodeJSON(toJSON(m)));
  // EF BF BD is the UTF-8 form of U+FFFD, the replacement character; the text on both sides of the
  // bad byte is kept.
  EXPECT_THAT(text, HasSubstr("bad \xEF\xBF\xBD byte"));
}

// --- Round trips --------------------------------------------------------------------------

TEST_F(GoldenFiles, EveryFileKindRoundTrips) {
  std::vector<Minion> pool = goldenPool();
  // The two ends of the int64 range catch any detour through double, which cannot hold
  // 9223372036854775807 and would round it to 9223372036854775808.
  pool[1].Attack = std::numeric_limits<int64_t>::max();
  pool[1].Health = std::numeric_limits<int64_t>::min();
  // Mixes characters that need a JSON escape (newline, tab, quote) with a two-byte and a four-byte
  // UTF-8 character.
  pool[1].Text = "line\nbreak\ttab \u00e9 \U0001F600 \"q\"";
  // Present but all default: it has to come back as present, not as a minion without a golden
  // version.
  pool[1].Golden = GoldenStats{};
  std::vector<Spell> spells = goldenSpells();
  std::vector<Hero> heroes = goldenHeroes();
  heroes[1].HeroPower.reset();
  heroes[1].DbfId = -4;
  HeroArchive archive = goldenArchive();
  DataMeta meta = goldenMeta();

  const std::string loc = "jaJP";
  ASSERT_TRUE(writePoolFile(dir_, loc, pool).ok());
  ASSERT_TRUE(writeSpellsFile(dir_, loc, spells).ok());
  ASSERT_TRUE(writeHeroesFile(dir_, loc, heroes).ok());
  ASSERT_TRUE(writeHeroArchiveFile(dir_, loc, archive).ok());
  ASSERT_TRUE(writeMetaFile(dir_, loc, meta).ok());

  EXPECT_EQ(readPoolFrom(dir_, loc).value(), pool);
  EXPECT_EQ(readSpellsFrom(dir_, loc).value(), spells);
  EXPECT_EQ(readHeroesFrom(dir_, loc).value(), heroes);
  EXPECT_EQ(readHeroArchiveFrom(dir_, loc).value(), archive);
  EXPECT_EQ(readDataMeta(dir_, loc).value(), meta);
  // This reader returns a bare archive and hides failures behind an empty one. The comparison
  // proves a real read only because the archive here is not empty.
  EXPECT_EQ(readPackageHeroArchive(dir_, loc), archive);

  // The empty archive, written with "heroes": null, reads back empty.
  ASSERT_TRUE(writeHeroArchiveFile(dir_, loc, HeroArchive{}).ok());
  EXPECT_EQ(readHeroArchiveFrom(dir_, loc).value(), HeroArchive{});
}

// The board minions are written as the pool is; a list of them may be empty.
TEST_F(GoldenFiles, BoardMinionsUseThePoolEncodingAndMayBeEmpty) {
  ASSERT_TRUE(writeBoardMinionsFile(dir_, "zhCN", goldenPool()).ok());
  EXPECT_EQ(slurp(dir_ / "boardMinions.zhCN.json"), slurp(kGoldenDir / "pool.json"));

  std::vector<Minion> old = goldenPool();
  old[0].TechLevel = 0;  // old collectible cards have no tier
  ASSERT_TRUE(writeBoardMinionsFile(dir_, "enUS", old).ok());
  EXPECT_EQ(readBoardMinionsFrom(dir_, "enUS").value(), old);
  EXPECT_EQ(readPackageBoardMinions(dir_, "enUS"), old);

  ASSERT_TRUE(writeBoardMinionsFile(dir_, "enUS", {}).ok());
  absl::StatusOr<std::vector<Minion>> none = readBoardMinionsFrom(dir_, "enUS");
  ASSERT_TRUE(none.ok()) << none.status();
  EXPECT_THAT(*none, IsEmpty());
}

// --- Decoding rules -----------------------------------------------------------------------

TEST(Decoding, LenientWhereTheFormatAllows) {
  // Unknown keys are skipped, missing keys and nulls are empty, keys match regardless of
  // ASCII case, and a later duplicate wins.
  auto pool = decodePool(R"([
    {"id": "A", "name": "a", "future": {"deep": [1, 2, {"x": null}]}, "techLevel": 2},
    {"ID": "B", "Name": "b", "TECHLEVEL": 3, "Golden": {"Attack": 4}},
    {"id": null, "name": "c", "races": null, "golden": null, "attack": -0, "elite": null},
    null,
    {"id": "first", "id": "second", "attack": 1, "Attack": 2}
  ])");
  ASSERT_TRUE(pool.ok()) << pool.status();
  // The bare null counts as an element and becomes a default minion, so the entries after it keep
  // their positions.
  ASSERT_EQ(pool->size(), 5u);
  EXPECT_EQ((*pool)[0].ID, "A");
  EXPECT_EQ((*pool)[0].TechLevel, 2);
  EXPECT_EQ((*pool)[1].ID, "B");
  EXPECT_EQ((*pool)[1].Name, "b");
  EXPECT_EQ((*pool)[1].TechLevel, 3);
  // Only "Attack" was given, so the other two fields of the golden version take their defaults.
  EXPECT_EQ((*pool)[1].Golden, (GoldenStats{"", 4, 0}));
  // Apart from the name, every key of this entry is null or -0, so it must equal a minion on which
  // only the name was set.
  Minion third;
  third.Name = "c";
  EXPECT_EQ((*pool)[2], third);
  EXPECT_EQ((*pool)[3], Minion{});
  EXPECT_EQ((*pool)[4].ID, "second");
  // "attack" and "Attack" count as the same key, so the later value 2 replaces 1, just as the
  // second "id" replaces the first.
  EXPECT_EQ((*pool)[4].Attack, 2);

  auto meta = decodeDataMeta(R"({"poolCount": 9223372036854775807, "schema": 5})");
  ASSERT_TRUE(meta.ok()) << meta.status();
  // The largest value that fits; one more, 9223372036854775808, is an error in the next test.
  EXPECT_EQ(meta->PoolCount, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(meta->Schema, 5);  // another schema number reads unchanged

  auto archive = decodeHeroArchive(R"({"skinDbfs": null, "heroes": []})");
  ASSERT_TRUE(archive.ok()) << archive.status();
  // A null map and an empty list both decode to the default archive, so the record does not
  // remember which form the file used.
  EXPECT_EQ(*archive, HeroArchive{});
}

TEST(Decoding, WrongTypesAndBadJsonAreErrorsNotCrashes) {
  struct Case {
    const char* name;
    std::function<absl::Status()> decode;
    const char* where;  // expected location in the message ("" when none)
  };
  // Each helper takes the text and returns a function that decodes it later. Decoding thus runs
  // inside the loop below, where a throw is caught and reported under the name of its case.
  // Keeping only the pointer is fine because the texts are string literals, which live as long as
  // the program.
  auto pool = [](const char* t) { return [t] { return decodePool(t).status(); }; };
  auto spells = [](const char* t) { return [t] { return decodeSpells(t).status(); }; };
  auto heroes = [](const char* t) { return [t] { return decodeHeroes(t).status(); }; };
  auto archive = [](const char* t) { return [t] { return decodeHeroArchive(t).status(); }; };
  auto meta = [](const char* t) { return [t] { return decodeDataMeta(t).status(); }; };
  // Locations use zero-based indexes and dots: in [{}, {"attack": "3"}] the bad value is
  // "[1].attack". An error in the outermost value, or in the JSON syntax, has no location to
  // check. Note that 1e2 is refused although it equals 100: the way the number is written decides,
  // not its value.
  const Case cases[] = {
      {"number for string", pool(R"([{"id": 5}])"), "[0].id"},
      {"string for integer", pool(R"([{}, {"attack": "3"}])"), "[1].attack"},
      {"fraction for integer", pool(R"([{"attack": 1.5}])"), "[0].attack"},
      {"exponent for integer", pool(R"([{"health": 1e2}])"), "[0].health"},
      {"integer above int64", pool(R"([{"attack": 9223372036854775808}])"), "[0].attack"},
      {"number for boolean", pool(R"([{"elite": 1}])"), "[0].elite"},
      {"string for list", pool(R"([{"races": "BEAST"}])"), "[0].races"},
      {"number in string list", pool(R"([{"mechanics": ["TAUNT", 7]}])"), "[0].mechanics[1]"},
      {"list for golden", pool(R"([{"golden": []}])"), "[0].golden"},
      {"inside golden", pool(R"([{"golden": {"health": true}}])"), "[0].golden.health"},
      {"number for minion", pool("[1]"), "[0]"},
      {"object for pool", pool(R"({"id": "A"})"), ""},
      {"string for spells", spells(R"("spells")"), ""},
      {"hero power as string", heroes(R"([{"heroPower": "x"}])"), "[0].heroPower"},
      {"hero dbfId as string", heroes(R"([{"dbfId": "12"}])"), "[0].dbfId"},
      {"archive heroes object", archive(R"({"heroes": {}})"), "heroes"},
      {"skin value number", archive(R"({"skinDbfs": {"1": 2}})"), "skinDbfs.1"},
      {"archive as list", archive("[]"), ""},
      {"meta count as string", meta(R"({"poolCount": "120"})"), "poolCount"},
      {"empty text", pool(""), ""},
      {"truncated", pool(R"([{"id": "A")"), ""},
      {"trailing garbage", pool("[] x"), ""},
      {"invalid utf-8", pool("[{\"id\": \"\xff\"}]"), ""},
  };
  for (const Case& c : cases) {
    // Starts out as OK, so a case passes only if the decoder really returns an error.
    absl::Status st;
    ASSERT_NO_THROW(st = c.decode()) << c.name;
    EXPECT_EQ(st.code(), absl::StatusCode::kInvalidArgument) << c.name << ": " << st;
    EXPECT_THAT(std::string(st.message()), Not(IsEmpty())) << c.name;
    if (*c.where) {
      EXPECT_THAT(std::string(st.message()), HasSubstr(c.where)) << c.name << ": " << st;
    }
  }
}

// --- Reading the files --------------------------------------------------------------------

class Reading : public TempDir {};

TEST_F(Reading, EmptyDirIsNoUserDataDir) {
  // An empty path stands for a missing user data directory. Joined with a file name it would give
  // a relative path in the current directory, so readers and writers alike have to reject it
  // before touching any file.
  const fs::path none;
  EXPECT_EQ(errKey(readDataMeta(none, "zhCN").status()), "errNoUserDataDir");
  EXPECT_EQ(errKey(readPoolFrom(none, "zhCN").status()), "errNoUserDataDir");
  EXPECT_EQ(errKey(readSpellsFrom(none, "zhCN").status()), "errNoUserDataDir");
  EXPECT_EQ(errKey(readHeroesFrom(none, "zhCN").status()), "errNoUserDataDir");
  EXPECT_EQ(errKey(readHeroArchiveFrom(none, "zhCN").status()), "errNoUserDataDir");
  EXPECT_EQ(errKey(readPackagePool(none, "zhCN").status()), "errNoUserDataDir");
  EXPECT_EQ(errKey(readPackageSpells(none, "zhCN").status()), "errNoUserDataDir");
  EXPECT_EQ(errKey(writePoolFile(none, "zhCN", goldenPool())), "errNoUserDataDir");
  EXPECT_EQ(errKey(writeMetaFile(none, "zhCN", goldenMeta())), "errNoUserDataDir");
}

TEST_F(Reading, EmptyListsAreErrors) {
  struct Case {
    const char* text;
    const char* stem;
    std::function<absl::Status(const fs::path&)> read;
    const char* key;
  };
  auto pool = [](const fs::path& d) { return readPoolFrom(d, "zhCN").status(); };
  auto spells = [](const fs::path& d) { return readSpellsFrom(d, "zhCN").status(); };
  auto heroes = [](const fs::path& d) { return readHeroesFrom(d, "zhCN").status(); };
  // The list and null are treated alike, and the " [ ]\n" case shows that emptiness is judged
  // after parsing, not by comparing the text with "[]".
  for (const Case& c :
       {Case{"[]", "pool", pool, "errPoolEmpty"}, Case{"null", "pool", pool, "errPoolEmpty"},
        Case{" [ ]\n", "pool", pool, "errPoolEmpty"},
        Case{"[]", "spells", spells, "errSpellsEmpty"},
        Case{"null", "spells", spells, "errSpellsEmpty"},
        Case{"[]", "heroes", heroes, "errHeroesEmpty"},
        Case{"null", "heroes", heroes, "errHeroesEmpty"}}) {
    // Each case overwrites the file left by the one before it. The name has the form
    // stem.locale.json, for example pool.zhCN.json.
    put(dir_ / packageFileName(c.stem, "zhCN"), c.text);
    EXPECT_EQ(errKey(c.read(dir_)), c.key) << c.stem << " " << c.text;
  }
  // The service's pool read passes the empty-pool error on, it is not "not downloaded".
  put(dir_ / "pool.zhCN.json", "[]");
  EXPECT_EQ(errKey(readPackagePool(dir_, "zhCN").status()), "errPoolEmpty");
}

TEST_F(Reading, FileSystemAndDecodingErrorsKeepTheirOwnText) {
  // Missing: NotFound with the system's text, no message key.
  absl::Status missing = readPoolFrom(dir_, "zhCN").status();
  EXPECT_TRUE(absl::IsNotFound(missing)) << missing;
  EXPECT_EQ(errKey(missing), "");
  EXPECT_THAT(std::string(missing.message()), HasSubstr("pool.zhCN.json"));
  // NotFound is what separates a package that was never downloaded from one that is damaged, so
  // the plain readers have to keep that code.
  EXPECT_TRUE(absl::IsNotFound(readDataMeta(dir_, "zhCN").status()));

  // A directory where the file should be: an error, but not "does not exist".
  fs::create_directory(dir_ / "meta.zhCN.json");
  absl::Status unreadable = readDataMeta(dir_, "zhCN").status();
  EXPECT_FALSE(unreadable.ok());
  EXPECT_FALSE(absl::IsNotFound(unreadable)) << unreadable;

  // Decoding errors name the file and the place.
  put(dir_ / "spells.zhCN.json", R"([{"id": "S", "techLevel": "two"}])");
  absl::Status bad = readSpellsFrom(dir_, "zhCN").status();
  EXPECT_EQ(bad.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(std::string(bad.message()), HasSubstr("spells.zhCN.json"));
  EXPECT_THAT(std::string(bad.message()), HasSubstr("[0].techLevel"));

  // Packages of other locales are other files.
  ASSERT_TRUE(writePoolFile(dir_, "enUS", goldenPool()).ok());
  // Only the enUS file exists at this point, and the zhCN read does not fall back to it.
  EXPECT_TRUE(absl::IsNotFound(readPoolFrom(dir_, "zhCN").status()));
  EXPECT_TRUE(readPoolFrom(dir_, "enUS").ok());
}

// --- The data service's read operations ----------------------------------------------------

class PackageReads : public TempDir {};

TEST_F(PackageReads, MissingFilesMapToPackageErrors) {
  // For spells and heroes the error depends on the pool file of the same locale. Without it the
  // whole package counts as not downloaded; with it, as after the write below, only the one
  // missing part is named.
  EXPECT_EQ(errKey(readPackagePool(dir_, "zhCN").status()), "errPackageNotDownloaded");
  EXPECT_EQ(errKey(readPackageSpells(dir_, "zhCN").status()), "errPackageNotDownloaded");
  EXPECT_EQ(errKey(readPackageHeroes(dir_, "zhCN").status()), "errPackageNotDownloaded");

  ASSERT_TRUE(writePoolFile(dir_, "zhCN", goldenPool()).ok());
  EXPECT_EQ(readPackagePool(dir_, "zhCN").value(), goldenPool());
  EXPECT_EQ(errKey(readPackageSpells(dir_, "zhCN").status()), "errPackageNoSpells");
  EXPECT_EQ(errKey(readPackageHeroes(dir_, "zhCN").status()), "errPackageNoHeroes");
  // The pool of another locale does not count.
  EXPECT_EQ(errKey(readPackageSpells(dir_, "enUS").status()), "errPackageNotDownloaded");

  ASSERT_TRUE(writeSpellsFile(dir_, "zhCN", goldenSpells()).ok());
  ASSERT_TRUE(writeHeroesFile(dir_, "zhCN", goldenHeroes()).ok());
  EXPECT_EQ(readPackageSpells(dir_, "zhCN").value(), goldenSpells());
  EXPECT_EQ(readPackageHeroes(dir_, "zhCN").value(), goldenHeroes());
}

TEST_F(PackageReads, OtherErrorsPassUnchanged) {
  // Only a missing file is turned into a package error. Broken JSON, an empty list and an
  // unreadable path below each keep the error of the plain reader.
  put(dir_ / "pool.zhCN.json", "{not json");
  absl::Status pool = readPackagePool(dir_, "zhCN").status();
  EXPECT_EQ(pool.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(errKey(pool), "");

  put(dir_ / "heroes.zhCN.json", "null");
  EXPECT_EQ(errKey(readPackageHeroes(dir_, "zhCN").status()), "errHeroesEmpty");

  fs::create_directory(dir_ / "spells.zhCN.json");
  absl::Status spells = readPackageSpells(dir_, "zhCN").status();
  EXPECT_FALSE(spells.ok());
  EXPECT_EQ(errKey(spells), "");
}

TEST_F(PackageReads, HeroArchiveFailuresGiveAnEmptyArchive) {
  // The archive read has no way to report an error, so each failure has to look like an empty
  // archive. The plain reader is checked next to it to prove that the input really did fail.
  EXPECT_EQ(readPackageHeroArchive(fs::path(), "zhCN"), HeroArchive{});
  EXPECT_EQ(readPackageHeroArchive(dir_, "zhCN"), HeroArchive{});  // missing
  EXPECT_FALSE(readHeroArchiveFrom(dir_, "zhCN").ok());
  // In turn: cut-off JSON, a list where an object belongs, a wrong type deep inside, and an empty
  // file. In the third case nothing of the partly decoded hero may show in the result.
  for (const char* text : {"{\"heroes\": [", "[1, 2]", R"({"heroes": [{"id": 3}]})", ""}) {
    put(dir_ / "heroArchive.zhCN.json", text);
    EXPECT_FALSE(readHeroArchiveFrom(dir_, "zhCN").ok()) << text;
    EXPECT_EQ(readPackageHeroArchive(dir_, "zhCN"), HeroArchive{}) << text;
  }
}

TEST_F(PackageReads, BoardMinionFailuresGiveAnEmptyList) {
  EXPECT_THAT(readPackageBoardMinions(fs::path(), "zhCN"), IsEmpty());
  EXPECT_THAT(readPackageBoardMinions(dir_, "zhCN"), IsEmpty());  // missing
  EXPECT_TRUE(absl::IsNotFound(readBoardMinionsFrom(dir_, "zhCN").status()));
  const fs::path path = dir_ / "boardMinions.zhCN.json";
  for (const char* text : {"[{\"id\": \"A\"", "{\"id\": \"A\"}", R"([{"id": 3}])", ""}) {
    put(path, text);
    absl::Status st = readBoardMinionsFrom(dir_, "zhCN").status();
    EXPECT_FALSE(st.ok()) << text;
    EXPECT_THAT(std::string(st.message()), HasSubstr("boardMinions.zhCN.json")) << text;
    EXPECT_THAT(readPackageBoardMinions(dir_, "zhCN"), IsEmpty()) << text;
  }
  fs::remove(path);
  fs::create_directory(path);
  EXPECT_FALSE(readBoardMinionsFrom(dir_, "zhCN").ok());
  EXPECT_THAT(readPackageBoardMinions(dir_, "zhCN"), IsEmpty());
}

// The board tribes are one list over every locale's file: the first file by name that has a
// card gives its tribes; an unreadable file is left out.
TEST_F(PackageReads, BoardTribesJoinEveryLocale) {
  EXPECT_THAT(readPackageBoardTribes(fs::path()), IsEmpty());
  EXPECT_THAT(readPackageBoardTribes(dir_), IsEmpty());
  ASSERT_TRUE(
      writeBoardTribesFile(dir_, "enUS", {{.Races = {"BEAST"}, .IDs = {"A", "C"}}, {.IDs = {"N"}}})
          .ok());
  ASSERT_TRUE(writeBoardTribesFile(
                  dir_, "jaJP",
                  {{.Races = {"DEMON"}, .IDs = {"A", "D"}}, {.Races = {"BEAST"}, .IDs = {"B"}}})
                  .ok());
  put(dir_ / "boardTribes.zhCN.json", "[{\"races\": 3}]");
  const std::vector<TribeGroup> want = {{.Races = {"BEAST"}, .IDs = {"A", "B", "C"}},
                                        {.IDs = {"N"}},
                                        {.Races = {"DEMON"}, .IDs = {"D"}}};
  EXPECT_EQ(readPackageBoardTribes(dir_), want);
  EXPECT_EQ(decodeBoardTribes(encodeJSON(toJSON(want))).value(), want);
}

// --- Atomic writes ------------------------------------------------------------------------

class AtomicWrite : public TempDir {};

TEST_F(AtomicWrite, ReplacesTheFileWithMode0644) {
  const fs::path path = dir_ / "x.json";
  // Longer than the new text, so that writing over the start of the old file would leave a visible
  // tail. The 0600 mode set next shows that the old mode is not carried over either.
  put(path, "old content that is longer than the new one");
  ::chmod(path.c_str(), 0600);
  // The nested braces build an object with "b" before "a", because each inner pair starts with a
  // string; {true} becomes a list of one element.
  ASSERT_TRUE(writeJSONAtomic(path, nlohmann::ordered_json{{"b", 1}, {"a", {true}}}).ok());
  EXPECT_EQ(slurp(path), "{\n  \"b\": 1,\n  \"a\": [\n    true\n  ]\n}");
  // One entry in the directory means that no temporary file is left beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask removes the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(AtomicWrite, FailuresAreReturned) {
  // A directory where the file goes: the rename fails and the ".tmp" file is removed. (This
  // works as root too, unlike a read-only directory.)
  fs::create_directory(dir_ / "pool.zhCN.json");
  // The child keeps the directory from being empty, so a plain remove could not clear the way for
  // the new file either.
  fs::create_directory(dir_ / "pool.zhCN.json" / "child");
  absl::Status st = writePoolFile(dir_, "zhCN", goldenPool());
  EXPECT_FALSE(st.ok());
  EXPECT_THAT(std::string(st.message()), HasSubstr("pool.zhCN.json"));
  EXPECT_FALSE(fs::exists(dir_ / "pool.zhCN.json.tmp"));
  EXPECT_TRUE(fs::is_directory(dir_ / "pool.zhCN.json"));

  // A missing data directory is not created here.
  absl::Status noDir = writeMetaFile(dir_ / "absent", "zhCN", goldenMeta());
  // The caller has to create the directory first; the writer reports NotFound.
  EXPECT_TRUE(absl::IsNotFound(noDir)) << noDir;
}

// --- Legacy layout ------------------------------------------------------------------------

class Migration : public TempDir {
 protected:
  // Runs the migration and returns what it logged.
  std::string migrate(const fs::path& dir) {
    ::testing::internal::CaptureStderr();
    // Only this call is captured, so a result of "" proves that the migration logged nothing.
    // gtest allows a single stderr capture at a time, which is why it is ended before returning.
    migrateLegacyDataDir(dir);
    return ::testing::internal::GetCapturedStderr();
  }
  // The search moves on by one character after each hit, so overlapping matches count: "aa" occurs
  // twice in "aaa".
  static int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

TEST_F(Migration, CopiesTheLegacyFilesOnce) {
  const std::string poolBytes = "[{\"id\":\"OLD\",\"name\":\"旧\",\"techLevel\":1}]\n";
  const std::string metaBytes = "{\"poolCount\": 1}";
  put(dir_ / "pool.json", poolBytes);
  put(dir_ / "meta.json", metaBytes);

  std::string log = migrate(dir_);
  EXPECT_EQ(slurp(dir_ / "pool.zhCN.json"), poolBytes);
  EXPECT_EQ(slurp(dir_ / "meta.zhCN.json"), metaBytes);
  EXPECT_EQ(slurp(dir_ / "pool.json"), poolBytes);  // copied, not moved
  EXPECT_EQ(slurp(dir_ / "meta.json"), metaBytes);
  EXPECT_FALSE(fs::exists(dir_ / "spells.zhCN.json"));
  EXPECT_FALSE(fs::exists(dir_ / "heroes.zhCN.json"));
  EXPECT_FALSE(fs::exists(dir_ / "heroArchive.zhCN.json"));
  EXPECT_EQ(countOf(log, "moved the old card package to the Chinese package (zhCN)"), 1) << log;
  EXPECT_EQ(countOf(log, "\n"), 1) << log;
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "pool.zhCN.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // The second start: nothing is copied again, nothing is logged.
  put(dir_ / "meta.json", "{\"poolCount\": 2}");
  EXPECT_EQ(migrate(dir_), "");
  EXPECT_EQ(slurp(dir_ / "meta.zhCN.json"), metaBytes);
}

TEST_F(Migration, CopiesEveryLegacyName) {
  for (const char* stem : {"pool", "spells", "heroes", "heroArchive", "meta"}) {
    // The contents are not JSON, so the copy cannot depend on the files being decodable.
    put(dir_ / (std::string(stem) + ".json"), std::string("bytes of ") + stem);
  }
  migrate(dir_);
  for (const char* stem : {"pool", "spells", "heroes", "heroArchive", "meta"}) {
    EXPECT_EQ(slurp(dir_ / packageFileName(stem, "zhCN")), std::string("bytes of ") + stem);
  }
}

TEST_F(Migration, AnExistingChinesePoolStopsIt) {
  put(dir_ / "pool.json", "legacy pool");
  put(dir_ / "spells.json", "legacy spells");
  put(dir_ / "pool.zhCN.json", "current pool");
  // An existing pool.zhCN.json marks the migration as done. It stops the copy of all files, even
  // of the spells, which have no zhCN version yet.
  EXPECT_EQ(migrate(dir_), "");
  EXPECT_EQ(slurp(dir_ / "pool.zhCN.json"), "current pool");
  EXPECT_FALSE(fs::exists(dir_ / "spells.zhCN.json"));
}

TEST_F(Migration, NothingToMigrateLogsNothing) {
  EXPECT_EQ(migrate(dir_), "");
  // An empty path and a directory that does not exist are both accepted quietly, so the caller
  // need not check first.
  EXPECT_EQ(migrate(fs::path()), "");
  EXPECT_TRUE(fs::is_empty(dir_));
  EXPECT_EQ(migrate(dir_ / "absent"), "");
}

TEST_F(Migration, AFailedCopyIsLoggedAndTheRestGoesOn) {
  put(dir_ / "spells.json", "legacy spells");
  put(dir_ / "meta.json", "legacy meta");
  fs::create_directory(dir_ / "spells.zhCN.json");  // the copy cannot be written
  fs::create_directory(dir_ / "heroes.json");       // the legacy file cannot be read: skipped

  std::string log = migrate(dir_);
  EXPECT_EQ(countOf(log, "migrating the old data file spells.json: "), 1) << log;
  EXPECT_EQ(countOf(log, "heroes"), 0) << log;
  EXPECT_EQ(countOf(log, "moved the old card package to the Chinese package (zhCN)"), 1) << log;
  EXPECT_EQ(slurp(dir_ / "meta.zhCN.json"), "legacy meta");
}

}  // namespace
}  // namespace mirkle

#include "matches/records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "absl/time/civil_time.h"
#include "locales/apperr.h"

namespace mirkle {
namespace {

// A failed load is reported but does not stop the test, because ASSERT macros cannot be used in a
// function that returns a value. Abseil sets the zone to UTC in that case, so later mismatches in
// the same test may only be a consequence of the missing zone.
absl::TimeZone zoneNamed(const std::string& name) {
  absl::TimeZone zone;
  EXPECT_TRUE(absl::LoadTimeZone(name, &zone)) << name;
  return zone;
}

absl::Time at(const char* rfc3339) {
  absl::StatusOr<MatchTime> t = parseMatchTime(rfc3339);
  EXPECT_TRUE(t.ok()) << rfc3339 << ": " << t.status();
  return t.ok() ? t->time : absl::UnixEpoch();
}

Match sampleMatch(const char* start, const char* hero, int place) {
  Match m;
  m.start = at(start);
  m.heroID = hero;
  m.place = place;
  return m;
}

// ---- Times ---------------------------------------------------------------------------------

TEST(MatchTime, TextRoundTripsWithItsOwnOffset) {
  const std::vector<std::string> texts = {
      "2026-12-14T20:05:09+08:00",           "2026-12-14T12:05:09Z",
      "2020-06-18T13:17:15.80041+02:00",
      "2026-03-08T01:59:59.999999999-05:00",  // the last instant before New York springs forward
      "2026-03-08T03:00:00-04:00",
      "2026-10-25T02:30:00+02:00",  // Berlin's 02:30 happens twice that day
      "2026-10-25T02:30:00+01:00",           "2026-01-01T00:00:00.5+05:45",
      "1999-12-31T23:59:59.000001-03:30",
  };
  for (const std::string& text : texts) {
    absl::StatusOr<MatchTime> t = parseMatchTime(text);
    ASSERT_TRUE(t.ok()) << text << ": " << t.status();
    EXPECT_EQ(formatMatchTime(*t), text);
  }
  // The same wall-clock text with two offsets is two instants an hour apart.
  EXPECT_EQ(at("2026-10-25T02:30:00+01:00") - at("2026-10-25T02:30:00+02:00"), absl::Hours(1));
  EXPECT_EQ(at("2026-12-14T20:05:09+08:00"), at("2026-12-14T12:05:09Z"));
}

TEST(MatchTime, LowerCaseLettersAreReadAndWrittenUpperCase) {
  absl::StatusOr<MatchTime> t = parseMatchTime("2026-12-14t12:05:09.25z");
  ASSERT_TRUE(t.ok()) << t.status();
  EXPECT_EQ(formatMatchTime(*t), "2026-12-14T12:05:09.25Z");
}

TEST(MatchTime, RejectsWhatIsNotStrictRfc3339) {
  // Covers missing parts, stray blanks, fields out of range, offsets without a colon and short
  // fields. absl::ParseTime accepts the two "infinite" words and surrounding blanks by itself, so
  // a parser that relied on it alone would fail here. 2026 is not a leap year, which makes 29
  // February invalid.
  for (const char* text :
       {"", "2026-12-14", "2026-12-14T12:05:09", "2026-12-14 12:05:09Z", " 2026-12-14T12:05:09Z",
        "2026-12-14T12:05:09Z ", "2026-02-29T00:00:00Z", "2026-13-01T00:00:00Z",
        "2026-01-01T24:00:00Z", "2026-01-01T00:60:00Z", "2026-01-01T00:00:60Z",
        "2026-01-01T00:00:00.Z", "2026-01-01T00:00:00+0800", "2026-01-01T00:00:00+24:00",
        "2026-01-01T00:00:00+08:60", "infinite-future", "infinite-past", "+2026-01-01T00:00:00Z",
        "2026-1-01T00:00:00Z"}) {
    EXPECT_FALSE(parseMatchTime(text).ok()) << text;
  }
  // The same day in a leap year passes, which shows that the February case above fails on the
  // calendar and not on the day number 29.
  EXPECT_TRUE(parseMatchTime("2028-02-29T00:00:00Z").ok());
}

// Every start is written with the offset in force at that instant: across a daylight-saving
// change two matches of one day carry two offsets, and reading them back gives the instants.
TEST(MatchTime, ExportWritesTheOffsetOfEachInstantInEveryZone) {
  struct Case {
    const char* zone;
    const char* utc;
    const char* written;
  };
  const Case cases[] = {
      {"America/New_York", "2026-03-08T06:30:00Z", "2026-03-08T01:30:00-05:00"},
      {"America/New_York", "2026-03-08T07:30:00.25Z", "2026-03-08T03:30:00.25-04:00"},
      {"Europe/Berlin", "2026-10-25T00:30:00Z", "2026-10-25T02:30:00+02:00"},
      {"Europe/Berlin", "2026-10-25T01:30:00Z", "2026-10-25T02:30:00+01:00"},
      {"Asia/Shanghai", "2026-12-14T12:05:09Z", "2026-12-14T20:05:09+08:00"},
      {"Asia/Kathmandu", "2026-12-14T12:05:09Z", "2026-12-14T17:50:09+05:45"},
      {"UTC", "2026-12-14T12:05:09.123Z", "2026-12-14T12:05:09.123Z"},
  };
  for (const Case& c : cases) {
    const Match m = sampleMatch(c.utc, "TB_BaconShop_HERO_16", 3);
    const MatchFileRecord r = matchToRecord(m, zoneNamed(c.zone));
    EXPECT_EQ(formatMatchTime(r.start), c.written) << c.zone;

    absl::StatusOr<std::string> doc =
        exportMatchesBackup({m}, absl::FromUnixSeconds(1'800'000'000), zoneNamed(c.zone));
    ASSERT_TRUE(doc.ok()) << doc.status();
    EXPECT_NE(doc->find(std::string("\"start\": \"") + c.written + "\""), std::string::npos)
        << *doc;
    absl::StatusOr<std::vector<Match>> back = parseMatchesBackup(*doc);
    ASSERT_TRUE(back.ok()) << back.status();
    ASSERT_EQ(back->size(), 1u);
    // Read back, the match keeps the offset it was written with, so exporting it again in
    // any other zone gives the same text.
    Match want = m;
    want.startOffset = r.start.offsetSeconds;
    EXPECT_EQ((*back)[0], want) << c.zone;
    absl::StatusOr<std::string> again =
        exportMatchesBackup(*back, absl::FromUnixSeconds(1'800'000'000), zoneNamed("Asia/Tokyo"));
    ASSERT_TRUE(again.ok());
    EXPECT_NE(again->find(std::string("\"start\": \"") + c.written + "\""), std::string::npos)
        << *again;
  }
}

// The default zone is the process's local zone, which follows TZ.
TEST(MatchTime, DefaultZoneFollowsTheLocalZone) {
  const char* old = std::getenv("TZ");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  const Match m = sampleMatch("2026-12-14T12:05:09Z", "H", 1);
  const absl::Time now = at("2026-12-14T12:30:00.75Z");
  struct Case {
    const char* tz;
    const char* start;
    const char* exportedAt;
  };
  for (const Case& c :
       {Case{"Asia/Tokyo", "2026-12-14T21:05:09+09:00", "2026-12-14T21:30:00+09:00"},
        Case{"UTC", "2026-12-14T12:05:09Z", "2026-12-14T12:30:00Z"},
        Case{"America/Sao_Paulo", "2026-12-14T09:05:09-03:00", "2026-12-14T09:30:00-03:00"}}) {
    setenv("TZ", c.tz, 1);
    absl::StatusOr<std::string> doc = exportMatchesBackup({m}, now);
    ASSERT_TRUE(doc.ok());
    absl::StatusOr<MatchesBackup> decoded = decodeMatchesBackup(*doc);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(formatMatchTime(decoded->matches.at(0).start), c.start) << c.tz;
    EXPECT_EQ(decoded->exportedAt, c.exportedAt) << c.tz;
  }
  if (saved) {
    setenv("TZ", saved->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
}

// ---- The backup document -------------------------------------------------------------------

TEST(ExportMatchesBackup, WritesTheExactFormat) {
  Match full = sampleMatch("2026-12-14T12:05:09.5Z", "TB_BaconShop_HERO_59t", 7);
  full.heroDbf = 59935;
  full.duos = true;
  full.friendly = true;
  full.tribes = {"BEAST", "MURLOC"};
  full.boardIDs = {"BGS_032", "GVG_100"};
  full.playerName = "TwoBiers#2183";
  full.account = "TwoBiers#2183";
  const Match bare = sampleMatch("2026-12-15T00:00:00Z", "", 0);

  absl::StatusOr<std::string> doc =
      exportMatchesBackup({full, bare}, at("2026-12-15T01:02:03.9Z"), zoneNamed("Asia/Shanghai"));
  ASSERT_TRUE(doc.ok()) << doc.status();
  EXPECT_EQ(*doc, R"({
  "app": "mirkle",
  "type": "bgMatches",
  "version": 1,
  "exportedAt": "2026-12-15T09:02:03+08:00",
  "matches": [
    {
      "start": "2026-12-14T20:05:09.5+08:00",
      "heroId": "TB_BaconShop_HERO_59t",
      "heroDbf": 59935,
      "place": 7,
      "duos": true,
      "friendly": true,
      "tribes": [
        "BEAST",
        "MURLOC"
      ],
      "boardIds": [
        "BGS_032",
        "GVG_100"
      ],
      "playerName": "TwoBiers#2183",
      "account": "TwoBiers#2183"
    },
    {
      "start": "2026-12-15T08:00:00+08:00"
    }
  ]
})");

  absl::StatusOr<std::string> empty =
      exportMatchesBackup({}, at("2026-12-15T01:02:03Z"), absl::UTCTimeZone());
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, R"({
  "app": "mirkle",
  "type": "bgMatches",
  "version": 1,
  "exportedAt": "2026-12-15T01:02:03Z",
  "matches": []
})");
}

// The writer appends text by hand; the JSON library's own dump of the same document is the
// reference, on names with quotes, control bytes, non-ASCII and broken UTF-8.
TEST(EncodeMatchesBackup, EqualsTheJsonLibrarysDump) {
  using ojson = nlohmann::ordered_json;
  std::vector<std::string> texts = {"plain",
                                    "quote\" back\\slash /",
                                    "\b\f\n\r\t\x01\x1f\x7f",
                                    "Таверна Боба",
                                    "酒馆老板鲍勃#5123",
                                    "\xe2\x80\xa8 \xf0\x9f\x98\x80",
                                    "\xc0\xaf",
                                    "\xed\xa0\x80",
                                    "\xf4\x90\x80\x80",
                                    "cut \xe6\x97",
                                    "\xff",
                                    std::string("nul\0byte", 8)};
  std::mt19937 rng(42);
  for (int i = 0; i < 300; ++i) {
    std::string t;
    const int len = static_cast<int>(rng() % 12);
    for (int j = 0; j < len; ++j)
      t += static_cast<char>(rng() % 4 == 0 ? 0x80 + rng() % 0x80 : rng() % 0x80);
    texts.push_back(t);
  }

  MatchesBackup backup;
  backup.exportedAt = texts[1];
  ojson records = ojson::array();
  for (size_t i = 0; i < texts.size(); ++i) {
    MatchFileRecord r;
    r.start = MatchTime{absl::FromUnixSeconds(1'800'000'000 + int64_t(i)), int32_t(i % 3) * 3600};
    r.heroId = texts[i];
    r.heroDbf = i % 2 ? int64_t(i) * 1000 : 0;
    r.place = int(i % 9);
    r.duos = i % 4 == 1;
    r.friendly = i % 5 == 2;
    if (i % 3 == 0) r.tribes = {texts[(i + 1) % texts.size()], "BEAST"};
    if (i % 2 == 0) r.boardIds = {texts[(i + 2) % texts.size()]};
    r.playerName = texts[(i + 3) % texts.size()];
    r.account = i % 6 ? texts[(i + 4) % texts.size()] : "";
    backup.matches.push_back(r);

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
    records.push_back(o);
  }
  ojson doc = ojson::object();
  doc["app"] = backup.app;
  doc["type"] = backup.type;
  doc["version"] = backup.version;
  doc["exportedAt"] = backup.exportedAt;
  doc["matches"] = records;

  absl::StatusOr<std::string> got = encodeMatchesBackup(backup);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, doc.dump(2, ' ', false, ojson::error_handler_t::replace));
}

TEST(ExportMatchesBackup, BadUtf8IsReplacedNotFatal) {
  Match m = sampleMatch("2026-12-14T12:05:09Z", "H", 1);
  m.playerName = "Bob\xff\xfe#1";
  absl::StatusOr<std::string> doc =
      exportMatchesBackup({m}, absl::UnixEpoch(), absl::UTCTimeZone());
  ASSERT_TRUE(doc.ok()) << doc.status();
  absl::StatusOr<std::vector<Match>> back = parseMatchesBackup(*doc);
  ASSERT_TRUE(back.ok()) << back.status();
  EXPECT_EQ(back->at(0).playerName, "Bob\xef\xbf\xbd\xef\xbf\xbd#1");
}

TEST(DecodeMatchesBackup, KeepsEachRecordsOffsetSoTheFileRoundTrips) {
  const std::string file = R"({
  "app": "mirkle",
  "type": "bgMatches",
  "version": 1,
  "exportedAt": "2026-12-14T20:05:09+08:00",
  "matches": [
    {
      "start": "2026-03-08T01:30:00-05:00",
      "heroId": "A",
      "place": 2
    },
    {
      "start": "2026-03-08T03:30:00.000001-04:00",
      "heroId": "B"
    },
    {
      "start": "2026-12-14T20:05:09+08:00",
      "heroId": "C"
    }
  ]
})";
  absl::StatusOr<MatchesBackup> decoded = decodeMatchesBackup(file);
  ASSERT_TRUE(decoded.ok()) << decoded.status();
  EXPECT_EQ(decoded->matches[0].start.offsetSeconds, -5 * 3600);
  EXPECT_EQ(decoded->matches[1].start.offsetSeconds, -4 * 3600);
  absl::StatusOr<std::string> encoded = encodeMatchesBackup(*decoded);
  ASSERT_TRUE(encoded.ok());
  EXPECT_EQ(*encoded, file);
}

// ---- Parsing and its errors ----------------------------------------------------------------

TEST(ParseMatchesBackup, ReadsRecordsInFileOrderAndIgnoresUnknownMembers) {
  // Unknown members are skipped whole, even when they hold members named like ours.
  const std::string file = R"({"app":"mirkle","type":"bgMatches","version":1,
    "extra":{"app":"other","version":"x","matches":[{"start":5}],"deep":[[{"place":"x"}],null]},
    "matches":[
      {"start":"2026-12-14T20:05:09+08:00","heroId":"NEW","heroDbf":7,"place":1,"duos":true,
       "friendly":true,"tribes":["BEAST"],"boardIds":["A","B"],"playerName":"P#1",
       "account":"Acc","comment":{"place":"x","boardIds":[1,{}]},"n":[1.5,true]},
      {"heroId":"NO_START","place":3},
      {"start":null,"heroId":"NULL_START"},
      {"start":"0001-01-01T00:00:00Z","heroId":"ZERO_START"},
      null,
      {"start":"2026-12-01T10:00:00Z","heroId":"OLD","place":null,"tribes":null}
    ]})";
  absl::StatusOr<std::vector<Match>> got = parseMatchesBackup(file);
  ASSERT_TRUE(got.ok()) << got.status();
  ASSERT_EQ(got->size(), 2u);

  Match want = sampleMatch("2026-12-14T12:05:09Z", "NEW", 1);
  want.heroDbf = 7;
  want.duos = true;
  want.friendly = true;
  want.tribes = {"BEAST"};
  want.boardIDs = {"A", "B"};
  want.playerName = "P#1";
  want.account = "Acc";
  want.startOffset = 8 * 3600;
  EXPECT_EQ((*got)[0], want);
  Match old = sampleMatch("2026-12-01T10:00:00Z", "OLD", 0);
  old.startOffset = 0;
  EXPECT_EQ((*got)[1], old);
}

TEST(ParseMatchesBackup, ErrorsComeInTheirOrder) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* key;
    std::optional<int64_t> version;
  };
  const std::string valid = R"("matches":[{"start":"2026-12-14T20:05:09+08:00","heroId":"H"}])";
  const Case cases[] = {
      {"not JSON", "not json", "errMatchesParse", {}},
      {"empty input", "", "errMatchesParse", {}},
      {"truncated", R"({"app":"other","version":2,)", "errMatchesParse", {}},
      {"array document", "[]", "errMatchesParse", {}},
      {"bad syntax inside an unknown member",
       R"({"app":"mirkle","type":"bgMatches","version":1,"extra":[1,],)" + valid + "}",
       "errMatchesParse",
       {}},
      {"bad UTF-8",
       "{\"app\":\"mirkle\xff\",\"type\":\"bgMatches\",\"version\":1," + valid + "}",
       "errMatchesParse",
       {}},
      {"trailing garbage", R"({"app":"mirkle"} x)", "errMatchesParse", {}},
      {"version as text",
       R"({"app":"mirkle","type":"bgMatches","version":"1",)" + valid + "}",
       "errMatchesParse",
       {}},
      {"fractional version",
       R"({"app":"mirkle","type":"bgMatches","version":1.0,)" + valid + "}",
       "errMatchesParse",
       {}},
      {"place as text, wrong app",
       R"({"app":"x","matches":[{"place":"3"}]})",
       "errMatchesParse",
       {}},
      {"fractional place",
       R"({"app":"mirkle","type":"bgMatches","version":1,"matches":[{"start":"2026-12-14T20:05:09Z","place":2.5}]})",
       "errMatchesParse",
       {}},
      {"place out of range",
       R"({"app":"mirkle","type":"bgMatches","version":1,"matches":[{"start":"2026-12-14T20:05:09Z","place":4294967296}]})",
       "errMatchesParse",
       {}},
      {"bad start",
       R"({"app":"mirkle","type":"bgMatches","version":1,"matches":[{"start":"yesterday"}]})",
       "errMatchesParse",
       {}},
      {"start as number",
       R"({"app":"mirkle","type":"bgMatches","version":1,"matches":[{"start":1}]})",
       "errMatchesParse",
       {}},
      {"board of numbers",
       R"({"app":"mirkle","type":"bgMatches","version":1,"matches":[{"start":"2026-12-14T20:05:09Z","boardIds":[1]}]})",
       "errMatchesParse",
       {}},
      {"matches as object",
       R"({"app":"mirkle","type":"bgMatches","version":1,"matches":{}})",
       "errMatchesParse",
       {}},
      {"other app, version 2",
       R"({"app":"other","type":"bgMatches","version":2,)" + valid + "}",
       "errMatchesNotBackup",
       {}},
      {"other type",
       R"({"app":"mirkle","type":"settings","version":1,)" + valid + "}",
       "errMatchesNotBackup",
       {}},
      {"no app", R"({"type":"bgMatches","version":1,)" + valid + "}", "errMatchesNotBackup", {}},
      {"null document", "null", "errMatchesNotBackup", {}},
      {"version 2", R"({"app":"mirkle","type":"bgMatches","version":2,)" + valid + "}",
       "errMatchesVersion", 2},
      {"no version", R"({"app":"mirkle","type":"bgMatches",)" + valid + "}", "errMatchesVersion",
       0},
      {"version 2, no matches", R"({"app":"mirkle","type":"bgMatches","version":2})",
       "errMatchesVersion", 2},
      {"no matches", R"({"app":"mirkle","type":"bgMatches","version":1})", "errMatchesEmpty", {}},
      {"only records without start",
       R"({"app":"mirkle","type":"bgMatches","version":1,"matches":[{"heroId":"A","place":1},{"start":"0001-01-01T00:00:00Z"}]})",
       "errMatchesEmpty",
       {}},
  };
  for (const Case& c : cases) {
    absl::StatusOr<std::vector<Match>> got = parseMatchesBackup(c.bytes);
    ASSERT_FALSE(got.ok()) << c.name;
    std::optional<locales::LocalizedErrorInfo> info = locales::localizedErrorInfo(got.status());
    ASSERT_TRUE(info.has_value()) << c.name << ": " << got.status();
    EXPECT_EQ(info->key, c.key) << c.name << ": " << got.status();
    if (info->key == "errMatchesParse") {
      auto err = info->args.find("err");
      ASSERT_NE(err, info->args.end()) << c.name;
      EXPECT_FALSE(std::get<std::string>(err->second).empty()) << c.name;
    }
    if (c.version) {
      auto v = info->args.find("version");
      ASSERT_NE(v, info->args.end()) << c.name;
      EXPECT_EQ(std::get<int64_t>(v->second), *c.version) << c.name;
    }
  }
}

TEST(ParseMatchesBackup, ParseErrorsSayWhereAndWhat) {
  const std::string head = R"({"app":"mirkle","type":"bgMatches","version":1,"matches":[)";
  const std::string ok = R"({"start":"2026-12-14T20:05:09Z"})";
  struct Case {
    std::string bytes;
    std::string err;
  };
  const Case cases[] = {
      {head + ok + R"(,{"start":"2026-12-14T20:05:09Z","place":"3"}]})",
       "matches[1].place: want an integer"},
      {head + ok + R"(,{"boardIds":["A",2]}]})", "matches[1].boardIds: want an array of strings"},
      {head + ok + R"(,7]})", "matches[1]: want an object"},
      {head + R"({"start":"2026-12-14 20:05:09Z"}]})",
       "matches[0].start: not an RFC 3339 time: \"2026-12-14 20:05:09Z\""},
      {R"({"matches":[{"place":-2147483649}]})", "matches[0].place: want an integer in range"},
      {R"({"version":18446744073709551615})", "version: want an integer in range"},
      {R"({"matches":{}})", "matches: want an array"},
      {"5", "the document: want an object"},
  };
  for (const Case& c : cases) {
    absl::StatusOr<std::vector<Match>> got = parseMatchesBackup(c.bytes);
    ASSERT_FALSE(got.ok()) << c.bytes;
    std::optional<locales::LocalizedErrorInfo> info = locales::localizedErrorInfo(got.status());
    ASSERT_TRUE(info.has_value());
    ASSERT_EQ(info->key, "errMatchesParse") << c.bytes;
    EXPECT_EQ(std::get<std::string>(info->args.at("err")), c.err) << c.bytes;
  }
  // The decoder's own text, without its internal prefix.
  absl::StatusOr<std::vector<Match>> cut = parseMatchesBackup(R"({"app":)");
  ASSERT_FALSE(cut.ok());
  const std::string err =
      std::get<std::string>(locales::localizedErrorInfo(cut.status())->args.at("err"));
  EXPECT_TRUE(err.starts_with("parse error at line 1, column 8")) << err;
}

TEST(ParseMatchesBackup, ImportsAHundredThousandMatches) {
  // Written by hand rather than by the exporter, so only the reading is timed by this test.
  std::string doc = R"({"app":"mirkle","type":"bgMatches","version":1,"matches":[)";
  for (int i = 0; i < 100'000; ++i) {
    if (i > 0) doc += ',';
    doc += R"({"start":")" +
           absl::FormatTime(
               "%Y-%m-%dT%H:%M:%E3S+02:00",
               at("2020-01-01T00:00:00Z") + absl::Minutes(i * 25) + absl::Milliseconds(i % 1000),
               absl::FixedTimeZone(7200)) +
           R"(","heroId":"TB_BaconShop_HERO_)" + std::to_string(i % 90) + R"(","place":)" +
           std::to_string(1 + i % 8) +
           R"(,"boardIds":["BGS_032","GVG_100","TB_BaconUps_113"],"playerName":"Player#)" +
           std::to_string(i % 3) + "\"}";
  }
  doc += "]}";
  absl::StatusOr<std::vector<Match>> got = parseMatchesBackup(doc);
  ASSERT_TRUE(got.ok()) << got.status();
  ASSERT_EQ(got->size(), 100'000u);
  const Match& last = got->back();
  EXPECT_EQ(last.start,
            at("2020-01-01T00:00:00Z") + absl::Minutes(99'999 * 25) + absl::Milliseconds(999));
  EXPECT_EQ(last.heroID, "TB_BaconShop_HERO_9");
  EXPECT_EQ(last.place, 8);
  EXPECT_EQ(last.playerName, "Player#0");
}

TEST(ExportFileName, IsTheLocalDate) {
  const absl::Time t = at("2026-12-14T20:05:09Z");
  // 20:05Z is already 04:05 on the next day in Shanghai, so the same instant gives two file names.
  EXPECT_EQ(exportFileName(t, zoneNamed("Asia/Shanghai")), "mirkle-matches-20261215.json");
  EXPECT_EQ(exportFileName(t, absl::UTCTimeZone()), "mirkle-matches-20261214.json");
}

TEST(MatchKey, IsTheStartSecondRoundedDownAndTheHero) {
  EXPECT_EQ(keyOf(sampleMatch("2026-12-14T12:05:09.999Z", "H", 1)),
            keyOf(sampleMatch("2026-12-14T12:05:09Z", "H", 2)));
  EXPECT_EQ(keyOf(sampleMatch("1969-12-31T23:59:59.5Z", "H", 1)).sec, -1);
  EXPECT_TRUE(isZeroStart(Match{}.start));
  EXPECT_TRUE(isZeroStart(at("0001-01-01T00:00:00Z")));
  EXPECT_FALSE(isZeroStart(at("0001-01-01T00:00:00+01:00")));
}

}  // namespace
}  // namespace mirkle

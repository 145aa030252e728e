// The hand-written line scanners against the regular expressions they replace: every line of
// every real log, a table of awkward hand-made texts, and random texts built from the pieces
// the expressions care about. Captures must agree in position, not only in content.

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gamelog/line_scan.h"
#include "support/fixtures.h"

namespace mirkle::linescan {
namespace {

using test_support::readFixtureFile;

// Every log of the source tree's fixtures, and of the shared folder when it is there.
std::vector<std::filesystem::path> realLogs() {
  std::vector<std::filesystem::path> out;
  for (const auto& root :
       {test_support::fixturePath("logs"), test_support::sharedFixturePath("logs")}) {
    if (!std::filesystem::exists(root)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (entry.is_regular_file() && entry.path().extension() == ".log") {
        out.push_back(entry.path());
      }
    }
  }
  return out;
}

std::string show(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f) {
      out.push_back(static_cast<char>(c));
    } else {
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string describe(std::string_view text, const std::optional<Captures>& m) {
  if (!m) return "no match";
  std::string out = "match";
  for (std::string_view g : *m) {
    if (g.data() == nullptr) continue;
    out += " [" + std::to_string(g.data() - text.data()) + "+" + std::to_string(g.size()) + " \"" +
           show(g) + "\"]";
  }
  return out;
}

// Empty when the scanner of `p` and its expression agree on `text`, else both answers.
std::string disagreement(LogPattern p, std::string_view text) {
  auto want = reMatch(p, text);
  auto got = scanAs(p, text);
  bool same = want.has_value() == got.has_value();
  for (size_t i = 0; same && want && i < want->size(); ++i) {
    // Unused groups are empty on both sides; used ones must be the same stretch of `text`.
    const std::string_view w = (*want)[i], g = (*got)[i];
    same = w.size() == g.size() && (w.empty() || w.data() == g.data());
  }
  if (same) return "";
  return std::string(patternText(p)) + " on \"" + show(text) + "\": RE2 " + describe(text, want) +
         ", scanner " + describe(text, got);
}

// Checks every scanner on `text`; counts matches per pattern so callers can see that the
// comparison met both outcomes.
void checkAll(std::string_view text, std::map<LogPattern, int>* matches = nullptr) {
  for (LogPattern p : kScannedPatterns) {
    std::string d = disagreement(p, text);
    EXPECT_EQ(d, "");
    if (matches && d.empty() && reMatch(p, text)) ++(*matches)[p];
  }
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

TEST(LineScan, AgreesWithTheExpressionsOnEveryLineOfTheRealLogs) {
  std::map<LogPattern, int> matches;
  int files = 0;
  size_t lines = 0;
  for (const auto& path : realLogs()) {
    ++files;
    SCOPED_TRACE(path.string());
    const std::string text = readFixtureFile(path);
    std::string_view rest = text;
    while (!rest.empty()) {
      size_t nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
      ++lines;
      // The line as the file holds it (CRLF files keep their "\r") and the parts the parser
      // hands to the scanners: the line without "\r", the payload, the body after " - ", and
      // the entity texts.
      checkAll(line, &matches);
      std::string_view bare = line;
      if (bare.ends_with('\r')) bare.remove_suffix(1);
      checkAll(bare);
      auto parts = scanLine(bare);
      if (!parts) continue;
      EXPECT_EQ(stampTimeOfDay(parts->stamp), stampTimeOfDayGeneral(parts->stamp))
          << show(parts->stamp);
      size_t dash = parts->payload.find(" - ");
      if (dash == std::string_view::npos) continue;
      std::string_view body = trimmed(parts->payload.substr(dash + 3));
      checkAll(body, &matches);
      if (auto m = scanTagChange(body)) checkAll(trimmed(m->entity), &matches);
      if (auto m = scanUpdating(body)) checkAll(trimmed(m->entity), &matches);
      if (::testing::Test::HasFailure()) return;  // one report is enough to go on
    }
  }
  EXPECT_GE(files, 8);
  EXPECT_GT(lines, 60'000u);
  // Every expression met text it matches, not only text it rejects.
  for (LogPattern p : kScannedPatterns) EXPECT_GT(matches[p], 0) << patternText(p);
}

TEST(LineScan, AgreesWithTheExpressionsOnAwkwardText) {
  using namespace std::string_literals;
  const std::vector<std::string> cases = {
      // Lines and stamps.
      "D 1:2:3 x",
      "W 23:59:59.9999999 payload",
      "D  x",
      "D 1 ",
      "D 1  x",
      "X 1 x",
      "d 1 x",
      "D\t1 x",
      "D 1",
      "D 1 x\n",
      "D 1 x\ny",
      "D 1 x\r",
      "D 12:00:00.0 ",
      "D ... x",
      "D 1:2 x y",
      "D 1\xe9 x",
      " D 1 x",
      "D",
      "",
      // Tag changes: shortest entity, retries past failed ends, stretches cut by "\n".
      "Entity=a tag=b value=c",
      "Entity= tag=b value=c",
      "Entity=  tag=b value=c",
      "Entity=x tag=a value= tag=b value=c",
      "Entity=x tag=a value=b-c",
      "Entity=x tag=a tag=b value=c",
      "Entity=x\n tag=a value=b",
      "Entity=x\nEntity=y tag=a value=b",
      "Entity=x tag=a\tvalue=b",
      "Entity=Entity=x tag=a value=b",
      "Entity=x tag=\xe9 value=b",
      "Entity=\xe9\0 tag=a value=b"s,
      "Entity=x tag=a value=b\r",
      "Entity=x tag=a value=\xe9",
      "TAG_CHANGE Entity=[id=3 x] tag=A value=1",
      "Entity=x tag=a value=b\nEntity=y tag=c value=d",
      "Entity=x tag=a\n value=b Entity=y tag=c value=d",
      "EEntity=x tag=_ value=_",
      "Entity=x tag=a  value=b",
      // Tag lines.
      "tag=a value=b",
      "tag=a value=",
      "xtag=a value=b",
      "tag=tag=a value=b",
      "tag=a value=b value=c",
      "tag= value=b tag=c value=d",
      "tag=a\nvalue=b",
      "tag=\xe9 value=b tag=1 value=2",
      // Bracketed ids and the word boundary.
      "[entityName=x id=5 zone=PLAY]",
      "[cardid=5 id=7]",
      "id=9",
      "id=x id=3",
      "_id=4",
      "\xe9id=5",
      "-id=6",
      "Id=5",
      "id=",
      "aid=1 id=",
      "[entityName=id=2 id=3]",
      "id=12345678901234567890",
      // FULL_ENTITY ids: "[" blocks, "\n" does not.
      "FULL_ENTITY - Creating ID=10 CardID=X",
      "FULL_ENTITY - Updating [entityName=x id=5] ID=3",
      "FULL_ENTITY ID=x ID=4",
      "FULL_ENTITY [ FULL_ENTITY ID=4",
      "FULL_ENTITY\nID=4",
      "FULL_ENTITYID=4",
      "FULL_ENTITY ID=",
      "FULL_ENTITY [ID=4",
      "FULL_ENTITYFULL_ENTITY ID=1",
      "ID=4 FULL_ENTITY",
      // Card ids: \s is [\t\n\f\r ], not \v.
      "CardID=",
      "CardID=ABC def",
      "CardID=A\vB",
      "CardID=A\fB",
      "CardID=\xe9x\0y"s,
      "CardID=A\r",
      "CardID=CardID=A",
      // Updating lines.
      "Updating Entity=10 CardID=X",
      "Updating Entity= CardID=X",
      "Updating Entity=  CardID=X",
      "Updating Entity=a CardID= CardID=b",
      "Updating Entity=a\nb CardID=x",
      "Updating Entity=a\nUpdating Entity=b CardID=c",
      "Updating Entity=a CardID=b\tc",
      "Updating Entity=[entityName=Foo id=12 zone=HAND] CardID=BG_1",
      "Updating Entity=aCardID=b",
  };
  for (const std::string& text : cases) checkAll(text);
}

TEST(LineScan, AgreesWithTheExpressionsOnRandomText) {
  // Texts glued from the pieces the expressions look for, so that near-misses are common.
  const std::vector<std::string> pieces = {
      "Entity=",
      " tag=",
      " value=",
      "tag=",
      "value=",
      "id=",
      "ID=",
      "FULL_ENTITY",
      "CardID=",
      " CardID=",
      "Updating Entity=",
      "Updating ",
      "[",
      "]",
      " ",
      "\t",
      "\n",
      "\r",
      "\v",
      "a",
      "Z",
      "_",
      "7",
      "42",
      "\xe9",
      std::string(1, '\0'),
      ":",
      ".",
      "D ",
      "W ",
      "-",
      "=",
      "x",
  };
  std::mt19937 rng(20260315);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 14);
  for (int i = 0; i < 20'000; ++i) {
    std::string text;
    for (int n = length(rng); n > 0; --n) text += pieces[pick(rng)];
    checkAll(text);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(StampTimeOfDay, ShortcutAgreesWithTheGeneralConversion) {
  const std::vector<std::string> stamps = {
      "23:59:59.9999999",
      "0:0:0",
      "00:00:60",
      "00:00:59.99999999999",
      "1:2:3.",
      ":1:2",
      "1:2:.5",
      "1:2:3.4.5",
      "1:2:1234567890123456",
      "1:2:12345678901234.5",
      "99999999999999999999:0:0",
      "1:2:59.99999999999999999",
      "01:02:03.4999999995",
      "13:17:15.8004100",
      "24:00:00",
      "23:60:00",
      "1:2:3:4",
      "1:2",
      "1::3",
      "::.",
      "1:2:0.1",
      "1:2:0.3",
      "7:8:09.000000001",
      "12:34:56.7890123",
      "0:0:000000000000001.5",
      // Past 2^53 the digits no longer fit a double exactly and a shortcut would be 1 ns off.
      "0:0:9.740595251999999",
      "0:0:32.553398163000001",
      "0:0:1.0438887419999999",
  };
  for (const std::string& s : stamps) EXPECT_EQ(stampTimeOfDay(s), stampTimeOfDayGeneral(s)) << s;
  // Every seconds value with seven decimals that real logs write, on a sparse grid.
  for (int64_t ticks = 0; ticks < 600'000'000; ticks += 9'973) {
    std::string frac = std::to_string(ticks % 10'000'000);
    frac.insert(0, 7 - frac.size(), '0');
    std::string s = "10:11:" + std::to_string(ticks / 10'000'000) + "." + frac;
    ASSERT_EQ(stampTimeOfDay(s), stampTimeOfDayGeneral(s)) << s;
  }
}

}  // namespace
}  // namespace mirkle::linescan

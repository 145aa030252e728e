// Hand-written scanners for the log line forms the parser meets on almost every line, and the
// regular expressions they stand for. Internal to the game log parser.
//
// Each scanner gives exactly what its expression gives under RE2 with Latin-1 encoding (every
// byte one character; `.` is any byte but "\n", `\w` and `\b` are ASCII only, `\s` is
// [\t\n\f\r ]): the same answer to "does it match" and the same captures, pointing into the
// text. A test holds them to that on every line of the real logs. The expressions stay the
// reference and serve the rare lines directly.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "absl/time/time.h"

namespace mirkle::linescan {

enum class LogPattern {
  line,          // ^[DW] ([0-9:.]+) (.*)$   (the whole line)
  tagChange,     // Entity=(.+?) tag=(\w+) value=(\w+)
  tagLine,       // tag=(\w+) value=(\w+)
  bracketId,     // \bid=(\d+)
  fullEntityId,  // FULL_ENTITY[^\[]*?ID=(\d+)
  cardId,        // CardID=(\S*)
  updating,      // Updating Entity=(.+?) CardID=(\S*)
  printGame,     // PlayerID=(\d+), PlayerName=(.+)
  gameType,      // GameType=(\S+)
  choices,       // Player=(\S+)
  gameEntity,    // EntityID=(\d+)
  player,        // Player EntityID=(\d+) PlayerID=(\d+)(?: GameAccountId=\[hi=(\d+))?
  mode,          // prevMode=(\w+).*currMode=(\w+)
  count,
};

// The expression's source text.
std::string_view patternText(LogPattern p);

// Up to three capture groups; groups the expression lacks stay empty.
using Captures = std::array<std::string_view, 3>;

// Matches the expression with RE2: `line` against the whole text, the others anywhere in it.
std::optional<Captures> reMatch(LogPattern p, std::string_view text);

// ---- Scanners ---------------------------------------------------------------------------

// The expressions that have a scanner.
inline constexpr LogPattern kScannedPatterns[] = {
    LogPattern::line,         LogPattern::tagChange, LogPattern::tagLine,  LogPattern::bracketId,
    LogPattern::fullEntityId, LogPattern::cardId,    LogPattern::updating,
};

// The scanner of `p` (one of kScannedPatterns) with its result shaped as reMatch's, so the two
// can be held side by side; nullopt also for a pattern without a scanner.
std::optional<Captures> scanAs(LogPattern p, std::string_view text);

struct LineParts {
  std::string_view stamp;
  std::string_view payload;
};
std::optional<LineParts> scanLine(std::string_view line);  // logPattern::line

struct TagChangeParts {
  std::string_view entity;
  std::string_view tag;
  std::string_view value;
};
std::optional<TagChangeParts> scanTagChange(std::string_view text);  // logPattern::tagChange

struct TagParts {
  std::string_view tag;
  std::string_view value;
};
std::optional<TagParts> scanTagLine(std::string_view text);  // logPattern::tagLine

std::optional<std::string_view> scanBracketId(std::string_view text);     // logPattern::bracketId
std::optional<std::string_view> scanFullEntityId(std::string_view text);  // fullEntityId
std::optional<std::string_view> scanCardId(std::string_view text);        // logPattern::cardId

struct UpdatingParts {
  std::string_view entity;
  std::string_view cardID;
};
std::optional<UpdatingParts> scanUpdating(std::string_view text);  // logPattern::updating

// A stamp as the line expression captures it ("h:m:s.frac") to a time of day: three parts split
// at ":", hours ≤ 23 and minutes ≤ 59 as decimal integers, seconds < 60 as a decimal number,
// the nanoseconds truncated towards zero. nullopt for anything else.
std::optional<absl::Duration> stampTimeOfDay(std::string_view stamp);
// The same through absl::SimpleAtod for the seconds; stampTimeOfDay takes a shortcut for plain
// decimals and falls back to this for the rest.
std::optional<absl::Duration> stampTimeOfDayGeneral(std::string_view stamp);

}  // namespace mirkle::linescan

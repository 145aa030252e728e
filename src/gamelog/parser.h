// Turns Power.log and LoadingScreen.log lines into finished Battlegrounds matches.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/time/civil_time.h"
#include "absl/time/time.h"

namespace mirkle {

// One finished match: the record that the scan service, the history and the stats exchange.
struct Match {
  absl::Time start;
  // The UTC offset (seconds east) the start was written with in an imported file; none for a
  // match of this machine's logs, whose start is shown in the local zone.
  std::optional<int32_t> startOffset;
  std::string heroID;
  int64_t heroDbf = 0;
  int place = 0;
  bool duos = false;
  bool friendly = false;
  std::vector<std::string> tribes;
  std::vector<std::string> boardIDs;
  std::string playerName;
  std::string account;

  friend bool operator==(const Match&, const Match&) = default;
};

struct LogEntity {
  int64_t id = 0;
  std::string cardID;
  bool isPlayer = false;
  int64_t playerID = 0;
  // Name to value as the log spells them. Hashed: a tag line looks its name up on every line.
  absl::flat_hash_map<std::string, std::string> tags;

  // (value, present)
  std::pair<std::string, bool> tag(std::string_view name) const;
  // (value, ok): ok is false when the tag is absent or not a decimal integer.
  std::pair<int64_t, bool> tagInt(std::string_view name) const;
  bool hasAnyTag(std::initializer_list<std::string_view> names) const;
};

// What dates a log's stamps, which carry only a time of day.
struct LogDating {
  absl::Time now{};                           // the wall clock: no line is written after it
  std::optional<absl::CivilSecond> launch{};  // the game's launch (its log folder's name)
  bool live = false;  // the lines being fed were written moments ago (tailing, not a backlog)
};

// A few minutes between the game's stamps and the wall clock are tolerated.
inline constexpr absl::Duration kLogClockSkew = absl::Minutes(5);

// Gives each stamp of one log its date. A stamp read live takes the latest date on which it is
// not after the wall clock (a client left open overnight writes nothing until the next day's
// game). Otherwise the first stamp takes the launch date (the next day when it is earlier in
// the day than the launch) or the wall clock's, and later stamps follow the previous one, a day
// on when the time of day falls back by more than an hour. No stamp is dated after the wall
// clock. Times of day are civil times in `zone`, so a daylight-saving day has its real length.
struct LogClock {
  absl::CivilDay day;
  absl::Duration last = absl::ZeroDuration();
  bool set = false;

  absl::Time at(absl::Duration timeOfDay, const LogDating& dating, absl::TimeZone zone);
};

struct ParsedLogLine {
  std::string_view payload;
  absl::Duration timeOfDay;
};

// A line "D|W <h:m:s.frac> <payload>"; nullopt for anything else. A trailing "\r" is ignored.
std::optional<ParsedLogLine> parseLogLine(std::string_view line);
// The part of a payload after the first " - ".
std::optional<std::string_view> splitLogPayload(std::string_view payload);
// A hero card id without its skin and golden suffixes.
std::string heroBaseID(std::string_view cardID);

// Told of the parser's changes to the game's entities as it makes them: what a view of the
// running game follows. Called on the feeding thread, inside feedPower.
class GameLogListener {
 public:
  virtual ~GameLogListener() = default;
  // The entities are about to be emptied (a game starts, is rebuilt, ends or is left): the
  // last moment they can be read.
  virtual void entitiesResetting() = 0;
  // `tag` of `e` took a new value; an empty tag: its card id changed.
  virtual void entityChanged(const LogEntity& e, std::string_view tag) = 0;
};

class GameLogParser {
 public:
  using ClockFn = std::function<absl::Time()>;

  // `zone` is the time zone of the wall clock that `now` reads; log stamps are local times.
  explicit GameLogParser(ClockFn now, absl::TimeZone zone = absl::UTCTimeZone());

  // The launch of the game that wrote the logs about to be fed (from their folder's name).
  void setLaunch(std::optional<absl::CivilSecond> launch) { launch_ = launch; }
  // The lines fed from now on were written moments ago (true) or are a backlog (false).
  void setLive(bool live) { live_ = live; }

  void feedPower(std::string_view line);
  void feedScreen(std::string_view line);
  // The finished matches in the order they finished; the list is emptied.
  std::vector<Match> take();
  void reset();

  bool inGame() const { return inGame_; }
  // Where the two logs' clocks stand, to continue a read later with the same dates.
  const LogClock& powerClock() const { return power_; }
  const LogClock& screenClock() const { return screen_; }
  void restoreClocks(const LogClock& power, const LogClock& screen) {
    power_ = power;
    screen_ = screen;
  }
  bool spectator() const { return spectator_; }
  const std::map<int64_t, LogEntity>& entities() const { return entities_; }
  // As the game's summary line names it ("GT_BATTLEGROUNDS"); empty until that line.
  const std::string& gameType() const { return gameType_; }
  // The local player's id as the lines so far tell it (their hero choice, else the one player
  // with a game account outside Duos); 0 while unknown.
  int64_t localPlayerID() const;
  // At most one; null to stop telling.
  void setListener(GameLogListener* listener) { listener_ = listener; }

 private:
  // The last stamp text a clock turned into a time. Runs of lines share one stamp, and the same
  // stamp again gives the same time without moving the clock.
  struct StampMemo {
    std::string text;
    absl::Time at;
  };
  struct TimedPayload {
    std::string_view payload;
    absl::Time at;
  };
  // The payload of a line parseLogLine accepts, with its absolute time on `clock`.
  std::optional<TimedPayload> timed(std::string_view line, LogClock& clock, StampMemo& memo);
  void startGame(absl::Time t);
  // Only a game whose end was seen yields a match: before the end the hero's leaderboard place
  // is a running standing, not the final one.
  void finalize(bool endSeen);
  LogEntity& entity(int64_t id);
  std::optional<int64_t> resolveEntity(std::string_view text) const;
  std::optional<int64_t> playerEntityByName(std::string_view name) const;
  void setEntityTag(int64_t id, std::string_view tag, std::string_view value);
  void handlePowerBody(std::string_view body, absl::Time t);

  ClockFn now_;
  absl::TimeZone zone_;
  std::optional<absl::CivilSecond> launch_;
  bool live_ = false;
  LogClock power_;
  LogClock screen_;
  StampMemo powerStamp_;
  StampMemo screenStamp_;
  bool inGame_ = false;
  absl::Time startedAt_ = absl::UnixEpoch();
  bool spectator_ = false;
  bool duos_ = false;
  // As "GameState.DebugPrintGame() - GameType=" prints it; real logs have no GAME_TYPE tag.
  std::string gameType_;
  std::map<int64_t, LogEntity> entities_;
  int64_t gameID_ = 1;
  int64_t current_ = 0;
  std::map<std::string, int64_t, std::less<>> name2pid_;
  std::map<int64_t, int64_t> pid2ent_;
  std::string localName_;
  int64_t localID_ = 0;
  // Players with a game account (the bots of Battlegrounds have none): the local player when
  // there is exactly one, for a game rejoined after its hero-choice line.
  std::vector<int64_t> accountPlayers_;
  std::vector<Match> finished_;
  GameLogListener* listener_ = nullptr;
};

GameLogParser newGameLogParser(GameLogParser::ClockFn now,
                               absl::TimeZone zone = absl::UTCTimeZone());

}  // namespace mirkle

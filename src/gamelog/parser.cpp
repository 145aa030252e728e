#include "gamelog/parser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/string_view.h"
#include "gamelog/line_scan.h"

namespace mirkle {
namespace {

// This placeholder is stored neither in name2pid_ nor as the local name, so a later line can still
// supply the real one.
constexpr std::string_view kUnknownPlayer = "UNKNOWN HUMAN PLAYER";

using linescan::LogPattern;
using linescan::reMatch;

absl::string_view asv(std::string_view s) { return {s.data(), s.size()}; }

// Accepts a sign and surrounding blanks, as SimpleAtoi does. Empty text, other characters and
// numbers beyond 64 bits give nullopt.
std::optional<int64_t> toInt(std::string_view s) {
  int64_t v = 0;
  if (s.empty() || !absl::SimpleAtoi(asv(s), &v)) return std::nullopt;
  return v;
}

// Only plain digits: the patterns capture \d+, and stamps never carry signs.
std::optional<int64_t> toDigits(std::string_view s) {
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return toInt(s);
}

// White space as absl::ascii_isspace has it, tested inline: body lines start with a dozen blanks.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A line without its "\r" and without the UTF-8 byte order mark a file's first line may carry.
std::string_view bareLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  return line;
}

// memmem skips ahead where std::string_view::find stops at every first character of the needle.
bool contains(std::string_view text, std::string_view needle) {
  return memmem(text.data(), text.size(), needle.data(), needle.size()) != nullptr;
}

}  // namespace

std::pair<std::string, bool> LogEntity::tag(std::string_view name) const {
  auto it = tags.find(asv(name));
  if (it == tags.end()) return {"", false};
  return {it->second, true};
}

std::pair<int64_t, bool> LogEntity::tagInt(std::string_view name) const {
  auto it = tags.find(asv(name));
  if (it == tags.end()) return {0, false};
  auto v = toInt(it->second);
  if (!v) return {0, false};
  return {*v, true};
}

bool LogEntity::hasAnyTag(std::initializer_list<std::string_view> names) const {
  for (std::string_view n : names) {
    if (tags.contains(asv(n))) return true;
  }
  return false;
}

namespace {

// The time of day on a civil day in the zone (the zone's own length of that day).
absl::Time timeOn(absl::CivilDay day, absl::Duration timeOfDay, absl::TimeZone zone) {
  // Civil time counts whole seconds, so the fraction is added afterwards. Going through the zone
  // keeps 20:00 at 20:00 on a day when the clocks change, where midnight plus twenty hours would
  // be an hour off.
  const int64_t seconds = absl::ToInt64Seconds(timeOfDay);
  return absl::FromCivil(absl::CivilSecond(day) + seconds, zone) +
         (timeOfDay - absl::Seconds(seconds));
}

}  // namespace

absl::Time LogClock::at(absl::Duration timeOfDay, const LogDating& dating, absl::TimeZone zone) {
  const absl::Time latest = dating.now + kLogClockSkew;
  absl::CivilDay d;
  if (dating.live) {
    d = absl::ToCivilDay(latest, zone);
  } else if (!set) {
    if (dating.launch) {
      d = absl::CivilDay(*dating.launch);
      const absl::Time launched = absl::FromCivil(*dating.launch, zone);
      if (timeOn(d, timeOfDay, zone) + kLogClockSkew < launched) d += 1;
    } else {
      d = absl::ToCivilDay(dating.now, zone);
    }
  } else {
    d = day;
    if (timeOfDay < last - absl::Hours(1)) d += 1;
  }
  while (timeOn(d, timeOfDay, zone) > latest) d -= 1;
  day = d;
  last = timeOfDay;
  set = true;
  return timeOn(d, timeOfDay, zone);
}

std::optional<ParsedLogLine> parseLogLine(std::string_view line) {
  auto parts = linescan::scanLine(bareLine(line));
  if (!parts) return std::nullopt;
  auto timeOfDay = linescan::stampTimeOfDay(parts->stamp);
  if (!timeOfDay) return std::nullopt;
  return ParsedLogLine{parts->payload, *timeOfDay};
}

std::optional<std::string_view> splitLogPayload(std::string_view payload) {
  size_t at = payload.find(" - ");
  if (at == std::string_view::npos) return std::nullopt;
  // Cuts at the first " - " only, so later ones stay in the body. Leading blanks stay as well, and
  // FeedPower trims them.
  return payload.substr(at + 3);
}

// Cuts the skin part first, with all that follows it, then a final "_G": "HERO_01_SKIN_02_G" and
// "HERO_01_G" both give "HERO_01". The size tests keep the result from becoming empty.
std::string heroBaseID(std::string_view cardID) {
  size_t skin = cardID.find("_SKIN_");
  if (skin != std::string_view::npos && skin > 0) cardID = cardID.substr(0, skin);
  if (cardID.size() > 2 && cardID.ends_with("_G")) cardID.remove_suffix(2);
  return std::string(cardID);
}

GameLogParser::GameLogParser(ClockFn now, absl::TimeZone zone)
    : now_(std::move(now)), zone_(zone) {}

GameLogParser newGameLogParser(GameLogParser::ClockFn now, absl::TimeZone zone) {
  return GameLogParser(std::move(now), zone);
}

void GameLogParser::reset() {
  if (listener_ != nullptr) listener_->entitiesResetting();
  entities_.clear();
  gameID_ = 1;
  current_ = 0;
  name2pid_.clear();
  pid2ent_.clear();
  duos_ = false;
  gameType_.clear();
  inGame_ = false;
  localName_.clear();
  localID_ = 0;
  accountPlayers_.clear();
}

std::vector<Match> GameLogParser::take() { return std::exchange(finished_, {}); }

LogEntity& GameLogParser::entity(int64_t id) {
  auto [it, inserted] = entities_.try_emplace(id);
  if (inserted) it->second.id = id;
  return it->second;
}

std::optional<GameLogParser::TimedPayload> GameLogParser::timed(std::string_view line,
                                                                LogClock& clock, StampMemo& memo) {
  auto parts = linescan::scanLine(bareLine(line));
  if (!parts) return std::nullopt;
  if (parts->stamp != memo.text) {
    auto timeOfDay = linescan::stampTimeOfDay(parts->stamp);
    if (!timeOfDay) return std::nullopt;
    memo.at = clock.at(*timeOfDay, {.now = now_(), .launch = launch_, .live = live_}, zone_);
    memo.text.assign(parts->stamp);
  }
  return TimedPayload{parts->payload, memo.at};
}

void GameLogParser::feedPower(std::string_view line) {
  auto parsed = timed(line, power_, powerStamp_);
  if (!parsed) return;
  const absl::Time t = parsed->at;
  std::string_view payload = parsed->payload;

  if (payload.starts_with("GameState.DebugPrintGame()")) {
    if (auto m = reMatch(LogPattern::printGame, payload)) {
      auto id = toDigits((*m)[0]);
      if (id && (*m)[1] != kUnknownPlayer) name2pid_[std::string((*m)[1])] = *id;
    } else if (auto type = reMatch(LogPattern::gameType, payload)) {
      gameType_ = std::string((*type)[0]);
    }
    return;
  }
  if (payload.starts_with("GameState.DebugPrintEntityChoices()")) {
    auto m = reMatch(LogPattern::choices, payload);
    if (m && (*m)[0] != kUnknownPlayer && localName_.empty()) localName_ = std::string((*m)[0]);
    return;
  }
  // All three markers share "Spectat"; one search rules them out on nearly every line.
  if (contains(payload, "Spectat")) {
    if (payload.find("Begin Spectating") != std::string_view::npos ||
        payload.find("Start Spectator") != std::string_view::npos) {
      spectator_ = true;
    } else if (payload.find("End Spectator") != std::string_view::npos) {
      spectator_ = false;
      reset();
      return;
    }
  }
  auto rest = splitLogPayload(payload);
  if (!rest) return;
  std::string_view body = trim(*rest);
  if (body.empty()) return;
  handlePowerBody(body, t);
}

void GameLogParser::handlePowerBody(std::string_view body, absl::Time t) {
  if (body.starts_with("tag=")) {
    if (auto m = linescan::scanTagLine(body)) setEntityTag(current_, m->tag, m->value);
    return;
  }
  if (body.starts_with("TAG_CHANGE")) {
    auto m = linescan::scanTagChange(body);
    if (!m) return;
    if (auto id = resolveEntity(m->entity)) setEntityTag(*id, m->tag, m->value);
    return;
  }
  if (body == "CREATE_GAME") {
    startGame(t);
    return;
  }
  if (body.starts_with("GameEntity EntityID=")) {
    auto m = reMatch(LogPattern::gameEntity, body);
    if (!m) return;
    auto v = toDigits((*m)[0]);
    if (!v) return;
    gameID_ = current_ = *v;
    entity(*v);
    return;
  }
  if (body.starts_with("Player EntityID=")) {
    auto m = reMatch(LogPattern::player, body);
    if (!m) return;
    auto e = toDigits((*m)[0]);
    auto p = toDigits((*m)[1]);
    if (!e || !p) return;
    LogEntity& ent = entity(*e);
    ent.isPlayer = true;
    ent.playerID = *p;
    pid2ent_[*p] = *e;
    current_ = *e;
    // The dump comes twice (the game's state and its replay): each player counts once.
    if (auto hi = toDigits((*m)[2]);
        hi && *hi != 0 &&
        std::find(accountPlayers_.begin(), accountPlayers_.end(), *p) == accountPlayers_.end()) {
      accountPlayers_.push_back(*p);
    }
    return;
  }
  if (body.starts_with("FULL_ENTITY")) {
    auto cap = linescan::scanBracketId(body);
    if (!cap) cap = linescan::scanFullEntityId(body);
    int64_t id = cap ? toDigits(*cap).value_or(0) : 0;
    if (id < 1) return;
    LogEntity& ent = entity(id);
    if (auto card = linescan::scanCardId(body); card && *card != ent.cardID) {
      ent.cardID.assign(*card);
      if (listener_ != nullptr) listener_->entityChanged(ent, {});
    }
    current_ = id;
    return;
  }
  if (body.starts_with("SHOW_ENTITY") || body.starts_with("CHANGE_ENTITY")) {
    auto m = linescan::scanUpdating(body);
    if (!m) return;
    auto id = resolveEntity(m->entity);
    if (!id) return;
    LogEntity& ent = entity(*id);
    // Card ids of minions are fixed once known; heroes change theirs when a skin is applied.
    if ((ent.cardID.empty() || ent.hasAnyTag({"BACON_SKIN", "BACON_HERO_CAN_BE_DRAFTED"})) &&
        ent.cardID != m->cardID) {
      ent.cardID.assign(m->cardID);
      if (listener_ != nullptr) listener_->entityChanged(ent, {});
    }
    current_ = *id;
  }
}

void GameLogParser::feedScreen(std::string_view line) {
  auto parsed = timed(line, screen_, screenStamp_);
  if (!parsed) return;
  // The game's start comes from Power.log alone (its creation), so that a live scan and a
  // later full read give the same second; this log only tells when the player left a game.
  auto rest = splitLogPayload(parsed->payload);
  if (!rest) return;
  auto m = reMatch(LogPattern::mode, *rest);
  // A screen line older than the running game belongs to an earlier one (a backlog fed after
  // the Power.log backlog).
  if (m && (*m)[0] == "GAMEPLAY" && (*m)[1] != "GAMEPLAY" && parsed->at >= startedAt_) {
    finalize(false);
  }
}

std::optional<int64_t> GameLogParser::resolveEntity(std::string_view text) const {
  text = trim(text);
  if (text == "GameEntity") return gameID_;
  if (text.starts_with("[")) {
    auto id = linescan::scanBracketId(text);
    if (!id) return std::nullopt;
    return toDigits(*id);
  }
  if (auto v = toInt(text)) return v;
  return playerEntityByName(text);
}

std::optional<int64_t> GameLogParser::playerEntityByName(std::string_view name) const {
  if (auto pid = name2pid_.find(name); pid != name2pid_.end()) {
    if (auto ent = pid2ent_.find(pid->second); ent != pid2ent_.end()) return ent->second;
  }
  std::optional<int64_t> only;
  for (const auto& [id, ent] : entities_) {
    if (!ent.isPlayer) continue;
    if (only) return std::nullopt;
    only = id;
  }
  return only;
}

void GameLogParser::setEntityTag(int64_t id, std::string_view tag, std::string_view value) {
  LogEntity& ent = entity(id);
  // Most tag lines repeat a known tag: look it up before building a key.
  if (auto it = ent.tags.find(asv(tag)); it != ent.tags.end()) {
    if (it->second == value) return;
    it->second.assign(value);
  } else {
    ent.tags.emplace(std::string(tag), std::string(value));
  }
  if (listener_ != nullptr) listener_->entityChanged(ent, tag);
  if (!inGame_) return;
  if (id == gameID_ && tag == "STATE" && value == "COMPLETE") {
    finalize(true);
  } else if (tag == "BACON_DUO_TEAM_ID") {
    auto team = toDigits(value);
    if (team && *team > 0) duos_ = true;
  }
}

int64_t GameLogParser::localPlayerID() const {
  if (localID_ != 0) return localID_;
  if (auto it = name2pid_.find(localName_); !localName_.empty() && it != name2pid_.end()) {
    return it->second;
  }
  if (duos_ || absl::StrContains(asv(gameType_), "BATTLEGROUNDS_DUO")) return 0;
  return accountPlayers_.size() == 1 ? accountPlayers_.front() : 0;
}

void GameLogParser::startGame(absl::Time t) {
  if (inGame_ && t < startedAt_ + absl::Seconds(10)) return;
  if (inGame_) finalize(false);
  reset();
  inGame_ = true;
  startedAt_ = t;
}

void GameLogParser::finalize(bool endSeen) {
  if (!inGame_) return;
  inGame_ = false;
  struct ResetAtEnd {
    GameLogParser* p;
    ~ResetAtEnd() { p->reset(); }
  } guard{this};

  if (spectator_ || !endSeen) return;
  if (localID_ == 0) {
    if (auto it = name2pid_.find(localName_); !localName_.empty() && it != name2pid_.end()) {
      localID_ = it->second;
    }
  }
  if (absl::StrContains(asv(gameType_), "BATTLEGROUNDS_DUO")) duos_ = true;
  std::string type = gameType_;
  if (auto game = entities_.find(gameID_); game != entities_.end()) {
    auto [tag, present] = game->second.tag("GAME_TYPE");
    if (present && absl::StrContains(tag, "BATTLEGROUNDS_DUO")) duos_ = true;
    if (present && type.empty()) type = tag;
  }
  // Rejoined after the hero choice: the one player with a game account. In Duos the teammate
  // has one too, so there the hero-choice line is needed.
  if (localID_ == 0 && !duos_ && accountPlayers_.size() == 1) {
    // Only with the player's name: a match belongs to an account.
    for (const auto& [name, pid] : name2pid_) {
      if (pid == accountPlayers_.front()) {
        localID_ = pid;
        localName_ = name;
      }
    }
  }
  if (localID_ == 0) return;

  auto controlledByLocal = [this](const LogEntity& e) {
    auto [controller, ok] = e.tagInt("CONTROLLER");
    return ok && controller == localID_;
  };
  const LogEntity* hero = nullptr;
  int64_t place = 0;
  for (const auto& [id, ent] : entities_) {
    if (id < 1) continue;
    auto [p, ok] = ent.tagInt("PLAYER_LEADERBOARD_PLACE");
    if (ok && p > 0 && controlledByLocal(ent)) {
      hero = &ent;
      place = p;
      break;
    }
  }
  if (hero == nullptr) return;

  Match m;
  m.start = startedAt_;
  m.heroID = heroBaseID(hero->cardID);
  m.place = static_cast<int>(std::min<int64_t>(place, duos_ ? 4 : 8));
  m.duos = duos_;
  // Private lobbies: not rated games.
  m.friendly = absl::EndsWith(type, "_FRIENDLY") && absl::StrContains(type, "BATTLEGROUNDS");
  m.playerName = localName_;
  m.account = localName_;
  // The board in its order on the table (entities are kept by id, the order they were made).
  std::vector<std::pair<int64_t, const std::string*>> board;
  for (const auto& [id, ent] : entities_) {
    if (id < 1 || ent.cardID.empty() || !controlledByLocal(ent)) continue;
    if (ent.tag("CARDTYPE").first == "MINION" && ent.tag("ZONE").first == "PLAY") {
      auto [pos, ok] = ent.tagInt("ZONE_POSITION");
      board.emplace_back(ok ? pos : INT64_MAX, &ent.cardID);
    }
  }
  std::stable_sort(board.begin(), board.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [pos, cardID] : board) m.boardIDs.push_back(*cardID);
  finished_.push_back(std::move(m));
}

}  // namespace mirkle

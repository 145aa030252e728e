#include "gamelog/parser.h"

#include <cmath>
#include <utility>

#include <re2/re2.h>

#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/string_view.h"

namespace mirkle {
namespace {

constexpr std::string_view kUnknownPlayer = "UNKNOWN HUMAN PLAYER";

// Logs hold text in any encoding and junk bytes; Latin-1 makes every byte one character so a
// pattern never trips over invalid UTF-8.
RE2::Options latin1() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  return o;
}

#define MIRKLE_RE(name, pattern)                  \
  const RE2& name() {                             \
    static const RE2 compiled(pattern, latin1()); \
    return compiled;                              \
  }

MIRKLE_RE(lineRe, R"(^[DW] ([0-9:.]+) (.*)$)")
MIRKLE_RE(printGameRe, R"(PlayerID=(\d+), PlayerName=(.+))")
MIRKLE_RE(gameTypeRe, R"(GameType=(\S+))")
MIRKLE_RE(choicesRe, R"(Player=(\S+))")
MIRKLE_RE(gameEntityRe, R"(EntityID=(\d+))")
MIRKLE_RE(playerRe, R"(Player EntityID=(\d+) PlayerID=(\d+))")
MIRKLE_RE(bracketIdRe, R"(\bid=(\d+))")
MIRKLE_RE(fullEntityIdRe, R"(FULL_ENTITY[^\[]*?ID=(\d+))")
MIRKLE_RE(cardIdRe, R"(CardID=(\S*))")
MIRKLE_RE(updatingRe, R"(Updating Entity=(.+?) CardID=(\S*))")
MIRKLE_RE(tagChangeRe, R"(Entity=(.+?) tag=(\w+) value=(\w+))")
MIRKLE_RE(tagLineRe, R"(tag=(\w+) value=(\w+))")
MIRKLE_RE(modeRe, R"(prevMode=(\w+).*currMode=(\w+))")

#undef MIRKLE_RE

std::string_view sv(const re2::StringPiece& p) { return {p.data(), p.size()}; }
absl::string_view asv(std::string_view s) { return {s.data(), s.size()}; }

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

std::string_view trim(std::string_view s) {
  absl::string_view t = absl::StripAsciiWhitespace(asv(s));
  return {t.data(), t.size()};
}

}  // namespace

std::pair<std::string, bool> logEntity::tag(std::string_view name) const {
  auto it = tags.find(name);
  if (it == tags.end()) return {"", false};
  return {it->second, true};
}

std::pair<int64_t, bool> logEntity::tagInt(std::string_view name) const {
  auto it = tags.find(name);
  if (it == tags.end()) return {0, false};
  auto v = toInt(it->second);
  if (!v) return {0, false};
  return {*v, true};
}

bool logEntity::hasAnyTag(std::initializer_list<std::string_view> names) const {
  for (std::string_view n : names) {
    if (tags.contains(n)) return true;
  }
  return false;
}

absl::Time logClock::at(absl::Duration timeOfDay, absl::Time wallNow, absl::TimeZone zone) {
  if (!set) {
    absl::CivilDay today = absl::ToCivilDay(wallNow, zone);
    day = absl::FromCivil(today, zone);
    // A stamp well ahead of the wall clock was written before midnight.
    if ((wallNow - day) + absl::Hours(1) < timeOfDay) day = absl::FromCivil(today - 1, zone);
    set = true;
  } else if (timeOfDay < last - absl::Hours(1)) {
    day = absl::FromCivil(absl::ToCivilDay(day, zone) + 1, zone);
  }
  last = timeOfDay;
  return day + timeOfDay;
}

std::optional<parsedLogLine> parseLogLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  re2::StringPiece stamp, payload;
  if (!RE2::FullMatch(line, lineRe(), &stamp, &payload)) return std::nullopt;
  std::string_view s = sv(stamp);
  std::string_view parts[3];
  int n = 0;
  while (n < 2) {
    size_t colon = s.find(':');
    if (colon == std::string_view::npos) break;
    parts[n++] = s.substr(0, colon);
    s.remove_prefix(colon + 1);
  }
  parts[n++] = s;
  if (n != 3) return std::nullopt;
  auto hours = toDigits(parts[0]);
  auto minutes = toDigits(parts[1]);
  double seconds = 0;
  if (!hours || !minutes || parts[2].empty() || parts[2] == "." ||
      parts[2].find(':') != std::string_view::npos || !absl::SimpleAtod(asv(parts[2]), &seconds)) {
    return std::nullopt;
  }
  if (*hours > 23 || *minutes > 59 || !(seconds >= 0 && seconds < 60)) return std::nullopt;
  int64_t nanos = *hours * 3'600'000'000'000 + *minutes * 60'000'000'000 +
                  static_cast<int64_t>(std::trunc(seconds * 1e9));
  return parsedLogLine{sv(payload), absl::Nanoseconds(nanos)};
}

std::optional<std::string_view> splitLogPayload(std::string_view payload) {
  size_t at = payload.find(" - ");
  if (at == std::string_view::npos) return std::nullopt;
  return payload.substr(at + 3);
}

std::string heroBaseID(std::string_view cardID) {
  size_t skin = cardID.find("_SKIN_");
  if (skin != std::string_view::npos && skin > 0) cardID = cardID.substr(0, skin);
  if (cardID.size() > 2 && cardID.ends_with("_G")) cardID.remove_suffix(2);
  return std::string(cardID);
}

gameLogParser::gameLogParser(clockFn now, absl::TimeZone zone)
    : now_(std::move(now)), zone_(zone) {}

gameLogParser newGameLogParser(gameLogParser::clockFn now, absl::TimeZone zone) {
  return gameLogParser(std::move(now), zone);
}

void gameLogParser::reset() {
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
}

std::vector<bgMatch> gameLogParser::Take() { return std::exchange(finished_, {}); }

logEntity& gameLogParser::entity(int64_t id) {
  auto [it, inserted] = entities_.try_emplace(id);
  if (inserted) it->second.id = id;
  return it->second;
}

void gameLogParser::FeedPower(std::string_view line) {
  auto parsed = parseLogLine(line);
  if (!parsed) return;
  absl::Time t = power_.at(parsed->timeOfDay, now_(), zone_);
  std::string_view payload = parsed->payload;

  if (payload.starts_with("GameState.DebugPrintGame()")) {
    re2::StringPiece pid, name;
    if (RE2::PartialMatch(payload, printGameRe(), &pid, &name)) {
      auto id = toDigits(sv(pid));
      if (id && sv(name) != kUnknownPlayer) name2pid_[std::string(sv(name))] = *id;
    } else if (RE2::PartialMatch(payload, gameTypeRe(), &pid)) {
      gameType_ = std::string(sv(pid));
    }
    return;
  }
  if (payload.starts_with("GameState.DebugPrintEntityChoices()")) {
    re2::StringPiece name;
    if (RE2::PartialMatch(payload, choicesRe(), &name) && sv(name) != kUnknownPlayer &&
        localName_.empty()) {
      localName_ = std::string(sv(name));
    }
    return;
  }
  if (payload.find("Begin Spectating") != std::string_view::npos ||
      payload.find("Start Spectator") != std::string_view::npos) {
    spectator_ = true;
  } else if (payload.find("End Spectator") != std::string_view::npos) {
    spectator_ = false;
    reset();
    return;
  }
  auto rest = splitLogPayload(payload);
  if (!rest) return;
  std::string_view body = trim(*rest);
  if (body.empty()) return;
  handlePowerBody(body, t);
}

void gameLogParser::handlePowerBody(std::string_view body, absl::Time t) {
  if (body == "CREATE_GAME") {
    startGame(t);
    return;
  }
  if (body.starts_with("GameEntity EntityID=")) {
    re2::StringPiece id;
    if (!RE2::PartialMatch(body, gameEntityRe(), &id)) return;
    auto v = toDigits(sv(id));
    if (!v) return;
    gameID_ = current_ = *v;
    entity(*v);
    return;
  }
  if (body.starts_with("Player EntityID=")) {
    re2::StringPiece eid, pid;
    if (!RE2::PartialMatch(body, playerRe(), &eid, &pid)) return;
    auto e = toDigits(sv(eid));
    auto p = toDigits(sv(pid));
    if (!e || !p) return;
    logEntity& ent = entity(*e);
    ent.isPlayer = true;
    ent.playerID = *p;
    pid2ent_[*p] = *e;
    current_ = *e;
    return;
  }
  if (body.starts_with("FULL_ENTITY")) {
    re2::StringPiece cap;
    int64_t id = 0;
    if (RE2::PartialMatch(body, bracketIdRe(), &cap) ||
        RE2::PartialMatch(body, fullEntityIdRe(), &cap)) {
      id = toDigits(sv(cap)).value_or(0);
    }
    if (id < 1) return;
    logEntity& ent = entity(id);
    if (RE2::PartialMatch(body, cardIdRe(), &cap)) ent.cardID = std::string(sv(cap));
    current_ = id;
    return;
  }
  if (body.starts_with("SHOW_ENTITY") || body.starts_with("CHANGE_ENTITY")) {
    re2::StringPiece text, card;
    if (!RE2::PartialMatch(body, updatingRe(), &text, &card)) return;
    auto id = resolveEntity(sv(text));
    if (!id) return;
    logEntity& ent = entity(*id);
    // Card ids of minions are fixed once known; heroes change theirs when a skin is applied.
    if (ent.cardID.empty() || ent.hasAnyTag({"BACON_SKIN", "BACON_HERO_CAN_BE_DRAFTED"})) {
      ent.cardID = std::string(sv(card));
    }
    current_ = *id;
    return;
  }
  if (body.starts_with("TAG_CHANGE")) {
    re2::StringPiece text, tag, value;
    if (!RE2::PartialMatch(body, tagChangeRe(), &text, &tag, &value)) return;
    auto id = resolveEntity(sv(text));
    if (id) setEntityTag(*id, sv(tag), sv(value));
    return;
  }
  if (body.starts_with("tag=")) {
    re2::StringPiece tag, value;
    if (RE2::PartialMatch(body, tagLineRe(), &tag, &value)) {
      setEntityTag(current_, sv(tag), sv(value));
    }
  }
}

void gameLogParser::FeedScreen(std::string_view line) {
  auto parsed = parseLogLine(line);
  if (!parsed) return;
  absl::Time t = screen_.at(parsed->timeOfDay, now_(), zone_);
  if (parsed->payload.find("Gameplay.Start") != std::string_view::npos) {
    startGame(t);
    return;
  }
  auto rest = splitLogPayload(parsed->payload);
  if (!rest) return;
  re2::StringPiece prev, curr;
  if (RE2::PartialMatch(*rest, modeRe(), &prev, &curr) && sv(prev) == "GAMEPLAY" &&
      sv(curr) != "GAMEPLAY") {
    finalize(false);
  }
}

std::optional<int64_t> gameLogParser::resolveEntity(std::string_view text) const {
  text = trim(text);
  if (text == "GameEntity") return gameID_;
  if (auto v = toInt(text)) return v;
  if (text.starts_with("[")) {
    re2::StringPiece id;
    if (!RE2::PartialMatch(text, bracketIdRe(), &id)) return std::nullopt;
    return toDigits(sv(id));
  }
  return playerEntityByName(text);
}

std::optional<int64_t> gameLogParser::playerEntityByName(std::string_view name) const {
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

void gameLogParser::setEntityTag(int64_t id, std::string_view tag, std::string_view value) {
  logEntity& ent = entity(id);
  auto [it, inserted] = ent.tags.try_emplace(std::string(tag), value);
  if (!inserted) {
    if (it->second == value) return;
    it->second = std::string(value);
  }
  if (!inGame_) return;
  if (id == gameID_ && tag == "STATE" && value == "COMPLETE") {
    finalize(true);
  } else if (tag == "BACON_DUO_TEAM_ID") {
    auto team = toDigits(value);
    if (team && *team > 0) duos_ = true;
  }
}

void gameLogParser::startGame(absl::Time t) {
  if (inGame_ && t < startedAt_ + absl::Seconds(10)) return;
  if (inGame_) finalize(false);
  reset();
  inGame_ = true;
  startedAt_ = t;
}

void gameLogParser::finalize(bool endSeen) {
  if (!inGame_) return;
  inGame_ = false;
  struct resetAtEnd {
    gameLogParser* p;
    ~resetAtEnd() { p->reset(); }
  } guard{this};

  if (spectator_ || !endSeen) return;
  if (localID_ == 0) {
    if (auto it = name2pid_.find(localName_); !localName_.empty() && it != name2pid_.end()) {
      localID_ = it->second;
    }
  }
  if (localID_ == 0) return;
  if (absl::StrContains(asv(gameType_), "BATTLEGROUNDS_DUO")) duos_ = true;
  if (auto game = entities_.find(gameID_); game != entities_.end()) {
    auto [type, present] = game->second.tag("GAME_TYPE");
    if (present && absl::StrContains(type, "BATTLEGROUNDS_DUO")) duos_ = true;
  }

  auto controlledByLocal = [this](const logEntity& e) {
    auto [controller, ok] = e.tagInt("CONTROLLER");
    return ok && controller == localID_;
  };
  const logEntity* hero = nullptr;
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

  bgMatch m;
  m.start = startedAt_;
  m.heroID = heroBaseID(hero->cardID);
  m.place = static_cast<int>(std::min<int64_t>(place, duos_ ? 4 : 8));
  m.duos = duos_;
  m.playerName = localName_;
  m.account = localName_;
  for (const auto& [id, ent] : entities_) {
    if (id < 1 || ent.cardID.empty() || !controlledByLocal(ent)) continue;
    if (ent.tag("CARDTYPE").first == "MINION" && ent.tag("ZONE").first == "PLAY") {
      m.boardIDs.push_back(ent.cardID);
    }
  }
  finished_.push_back(std::move(m));
}

}  // namespace mirkle

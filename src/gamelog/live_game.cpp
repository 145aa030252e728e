#include "gamelog/live_game.h"

#include <algorithm>
#include <utility>

#include "absl/strings/match.h"
#include "absl/strings/string_view.h"

namespace mirkle {
namespace {

// The hero every player holds until they choose one.
constexpr std::string_view kPlaceholderHero = "TB_BaconShop_HERO_PH";

absl::string_view asv(std::string_view s) { return {s.data(), s.size()}; }

std::string_view tagOf(const LogEntity& e, std::string_view name) {
  auto it = e.tags.find(asv(name));
  return it == e.tags.end() ? std::string_view() : std::string_view(it->second);
}

int64_t intOf(const LogEntity& e, std::string_view name) {
  auto [v, ok] = e.tagInt(name);
  return ok ? v : 0;
}

int intTag(const LogEntity& e, std::string_view name) { return static_cast<int>(intOf(e, name)); }

bool is(const LogEntity& e, std::string_view name, std::string_view value) {
  return tagOf(e, name) == value;
}

void addOnce(std::vector<std::string>& list, std::string_view item) {
  if (item.empty() || std::find(list.begin(), list.end(), item) != list.end()) return;
  list.emplace_back(item);
}

// A shop and a combat each take one of the game's turns.
int battlegroundsTurn(int gameTurn) { return (gameTurn + 1) / 2; }
bool combatTurn(int gameTurn) { return gameTurn > 0 && gameTurn % 2 == 0; }

LiveMinion minionOf(const LogEntity& e) {
  return LiveMinion{
      .cardID = e.cardID,
      .attack = intTag(e, "ATK"),
      .health = intTag(e, "HEALTH") - intTag(e, "DAMAGE"),
      .golden = is(e, "PREMIUM", "1") || (e.cardID.size() > 2 && e.cardID.ends_with("_G")),
  };
}

// The minions of `controller` in play, in their order on the table.
std::vector<LiveMinion> boardOf(const std::map<int64_t, LogEntity>& entities, int64_t controller) {
  std::vector<std::pair<int64_t, LiveMinion>> board;
  for (const auto& [id, e] : entities) {
    if (e.cardID.empty() || !is(e, "CARDTYPE", "MINION") || !is(e, "ZONE", "PLAY")) continue;
    if (intOf(e, "CONTROLLER") != controller) continue;
    board.emplace_back(intOf(e, "ZONE_POSITION"), minionOf(e));
  }
  std::stable_sort(board.begin(), board.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<LiveMinion> out;
  out.reserve(board.size());
  for (auto& [pos, m] : board) out.push_back(std::move(m));
  return out;
}

// What a tag change means to the model; most tags mean nothing.
enum class TagKind {
  Shown,       // changes what is shown, nothing else
  Zone,        // where a card is: offers, the tavern's side, the combat's hero
  Controller,  // whose a card is
  Race,        // a minion's tribe
  PlayerID,    // which player a hero stands for
  Attacker,    // an attack in combat
  Turn,
  NextOpponent,  // announced to the local player in the shop
  Tavern,        // the tavern's own player
  GameType,
  Seed,  // the game's identity
};

const absl::flat_hash_map<std::string_view, TagKind>& tagKinds() {
  static const auto* kinds = new absl::flat_hash_map<std::string_view, TagKind>{
      {"ZONE", TagKind::Zone},
      {"CONTROLLER", TagKind::Controller},
      {"CARDRACE", TagKind::Race},
      {"PLAYER_ID", TagKind::PlayerID},
      {"PROPOSED_ATTACKER", TagKind::Attacker},
      {"TURN", TagKind::Turn},
      {"BACON_DUMMY_PLAYER", TagKind::Tavern},
      {"CARDTYPE", TagKind::GameType},
      {"GAME_SEED", TagKind::Seed},
      {"HEALTH", TagKind::Shown},
      {"DAMAGE", TagKind::Shown},
      {"ARMOR", TagKind::Shown},
      {"ATK", TagKind::Shown},
      {"PREMIUM", TagKind::Shown},
      {"ZONE_POSITION", TagKind::Shown},
      {"PLAYER_LEADERBOARD_PLACE", TagKind::Shown},
      {"PLAYER_TECH_LEVEL", TagKind::Shown},
      {"RESOURCES", TagKind::Shown},
      {"RESOURCES_USED", TagKind::Shown},
      {"TEMP_RESOURCES", TagKind::Shown},
      {"NEXT_OPPONENT_PLAYER_ID", TagKind::NextOpponent},
      {"HERO_ENTITY", TagKind::Shown},
      {"BACON_DUO_TEAM_ID", TagKind::Shown},
      {"PLAYSTATE", TagKind::Shown},
      {"STATE", TagKind::Shown},
      {"BACON_GLOBAL_ANOMALY_DBID", TagKind::Shown},
      {"BACON_COMPANION_ID", TagKind::Shown},
      {"QUEST", TagKind::Shown},
      {"BACON_IS_POTENTIAL_TRINKET", TagKind::Shown},
  };
  return *kinds;
}

// A lobby mode is a switch of the game entity: "BACON_…_ACTIVE", and the buddies' own name.
bool isModeTag(std::string_view tag) {
  return tag.starts_with("BACON_") && (tag.ends_with("_ACTIVE") || tag == "BACON_BUDDY_ENABLED");
}

}  // namespace

LiveGame::LiveGame(GameLogParser& parser) : parser_(parser) { parser_.setListener(this); }

LiveGame::~LiveGame() { parser_.setListener(nullptr); }

void LiveGame::entitiesResetting() {
  if (tracked_.gameEntity != 0) {  // a game was followed
    LiveGameState last = build();
    carried_.reset();
    if (last.battlegrounds) {
      last.phase = LivePhase::Over;
      ended_ = std::move(last);
      const auto& entities = parser_.entities();
      if (auto game = entities.find(tracked_.gameEntity); game != entities.end()) {
        if (std::string_view seed = tagOf(game->second, "GAME_SEED"); !seed.empty()) {
          carried_ = Carried{std::string(seed), std::move(tracked_.history)};
        }
      }
    } else {
      ended_.reset();  // a game of another mode came after it
    }
  }
  tracked_ = Tracked{};
  ++revision_;
}

void LiveGame::entityChanged(const LogEntity& e, std::string_view tag) {
  if (tag.empty()) {  // a new card id: a hero offered anew after a reroll
    seeOffer(e);
    ++revision_;
    return;
  }
  const auto& kinds = tagKinds();
  auto kind = kinds.find(tag);
  if (kind == kinds.end()) {
    if (e.id == tracked_.gameEntity && isModeTag(tag)) ++revision_;
    return;
  }
  ++revision_;
  switch (kind->second) {
    case TagKind::Shown:
      return;
    case TagKind::Zone:
      seeOffer(e);
      seeTavernMinion(e);
      seeCombatHero(e);
      return;
    case TagKind::Controller:
    case TagKind::Race:
      seeTavernMinion(e);
      return;
    case TagKind::PlayerID:
      seeCombatHero(e);
      return;
    case TagKind::Attacker:
      if (e.id == tracked_.gameEntity && combatTurn(tracked_.turn) && tagOf(e, tag) != "0") {
        snapshotOpponent();
      }
      return;
    case TagKind::Turn:
      if (e.id != tracked_.gameEntity) return;
      tracked_.turn = intTag(e, tag);
      tracked_.combatOpponent = 0;
      tracked_.metThisCombat = 0;
      if (combatTurn(tracked_.turn)) {
        // The fight shows copies of the local board; the page keeps the board as it was bought.
        tracked_.ownBoard = boardOf(parser_.entities(), parser_.localPlayerID());
      }
      return;
    case TagKind::NextOpponent:
      if (e.isPlayer && e.playerID == parser_.localPlayerID()) {
        tracked_.nextOpponent = intOf(e, tag);
      }
      return;
    case TagKind::Tavern:
      if (e.isPlayer && tagOf(e, tag) == "1") tracked_.tavern = e.playerID;
      return;
    case TagKind::Seed:
      // The same game again: a reconnect's dump. What it cannot tell comes back.
      if (e.id == tracked_.gameEntity && carried_ && carried_->seed == tagOf(e, tag)) {
        tracked_.history = std::move(carried_->history);
        carried_.reset();
      }
      return;
    case TagKind::GameType:
      if (tagOf(e, tag) == "GAME") {
        tracked_.gameEntity = e.id;
        // The marker comes before the game; its end clears the parser's flag before the reset.
        tracked_.spectated = parser_.spectator();
      }
      return;
  }
}

void LiveGame::seeOffer(const LogEntity& e) {
  if (tracked_.turn != 0 || e.cardID.empty() || e.cardID == kPlaceholderHero) return;
  if (!is(e, "CARDTYPE", "HERO")) return;
  const int64_t local = parser_.localPlayerID();
  if (local == 0 || intOf(e, "CONTROLLER") != local) return;
  const std::string_view zone = tagOf(e, "ZONE");
  if (zone == "HAND") {
    addOnce(tracked_.history.offered, e.cardID);
  } else if (zone == "PLAY" && tracked_.history.picked.empty() &&
             std::find(tracked_.history.offered.begin(), tracked_.history.offered.end(),
                       e.cardID) != tracked_.history.offered.end()) {
    // The pick as chosen: a hero may change into another card later in the game.
    tracked_.history.picked = e.cardID;
  }
}

void LiveGame::seeTavernMinion(const LogEntity& e) {
  if (tracked_.tavern == 0 || !is(e, "ZONE", "PLAY") || !is(e, "CARDTYPE", "MINION")) return;
  if (intOf(e, "CONTROLLER") != tracked_.tavern) return;
  // The tavern's side holds the shop and, in combat, the opponent's board; the phase in which
  // a minion first shows there tells which (the game's replay of a fight comes after it).
  auto seen = tracked_.history.tavernSide.try_emplace(e.id, !combatTurn(tracked_.turn)).first;
  if (!seen->second) return;
  addOnce(tracked_.history.shopCards, e.cardID);
  std::string_view race = tagOf(e, "CARDRACE");
  if (race != "INVALID") addOnce(tracked_.history.tribes, race);
}

void LiveGame::seeCombatHero(const LogEntity& e) {
  if (!combatTurn(tracked_.turn) || tracked_.tavern == 0) return;
  if (!is(e, "CARDTYPE", "HERO") || !is(e, "ZONE", "PLAY")) return;
  if (intOf(e, "CONTROLLER") != tracked_.tavern) return;
  const int64_t pid = intOf(e, "PLAYER_ID");
  if (pid > 0 && pid != parser_.localPlayerID()) tracked_.combatOpponent = pid;
}

void LiveGame::snapshotOpponent() {
  // Without a hero of the opponent seen on the tavern's side: the one announced in the shop.
  const int64_t opponent =
      tracked_.combatOpponent != 0 ? tracked_.combatOpponent : tracked_.nextOpponent;
  if (opponent == 0 || opponent == tracked_.metThisCombat) return;
  tracked_.metThisCombat = opponent;
  tracked_.history.met[opponent] =
      LiveBoard{.turn = battlegroundsTurn(tracked_.turn),
                .minions = boardOf(parser_.entities(), tracked_.tavern)};
}

LiveGameState LiveGame::state() const {
  if (!parser_.entities().empty()) {
    LiveGameState live = build();
    if (live.battlegrounds || parser_.inGame() || !ended_) return live;
  }
  return ended_.value_or(LiveGameState{});
}

LiveGameState LiveGame::build() const {
  LiveGameState s;
  const std::string& type = parser_.gameType();
  s.battlegrounds =
      absl::StrContains(type, "BATTLEGROUNDS") || (type.empty() && tracked_.tavern != 0);
  if (!s.battlegrounds) return s;
  s.spectated = tracked_.spectated || parser_.spectator();
  s.duos = absl::StrContains(type, "BATTLEGROUNDS_DUO");
  s.localPlayerID = parser_.localPlayerID();
  const auto& entities = parser_.entities();

  int gameTurn = tracked_.turn;
  bool complete = false;
  if (auto game = entities.find(tracked_.gameEntity); game != entities.end()) {
    const LogEntity& g = game->second;
    gameTurn = intTag(g, "TURN");
    complete = is(g, "STATE", "COMPLETE");
    s.anomalyDbf = intOf(g, "BACON_GLOBAL_ANOMALY_DBID");
    for (const auto& [tag, value] : g.tags) {
      if (isModeTag(tag) && value != "0") s.modes.push_back(tag);
    }
    std::sort(s.modes.begin(), s.modes.end());
  }
  s.turn = battlegroundsTurn(gameTurn);
  s.phase = gameTurn == 0 ? LivePhase::HeroChoice
                          : (combatTurn(gameTurn) ? LivePhase::Combat : LivePhase::Shop);

  // The local player's own entity, and each player's hero on the leaderboard (the newest, as a
  // hero may change entity in the game; fight copies have no place).
  int64_t localHero = 0;
  int localTeam = 0;
  bool localLost = false;
  std::map<int64_t, const LogEntity*> heroes;
  for (const auto& [id, e] : entities) {
    if (e.isPlayer) {
      if (e.playerID != s.localPlayerID || s.localPlayerID == 0) continue;
      localHero = intOf(e, "HERO_ENTITY");
      localTeam = intTag(e, "BACON_DUO_TEAM_ID");
      s.nextOpponentID = intOf(e, "NEXT_OPPONENT_PLAYER_ID");
      s.gold = intTag(e, "RESOURCES") - intTag(e, "RESOURCES_USED") + intTag(e, "TEMP_RESOURCES");
      s.tier = intTag(e, "PLAYER_TECH_LEVEL");
      const std::string_view play = tagOf(e, "PLAYSTATE");
      localLost = play == "LOST" || play == "CONCEDED";
      continue;
    }
    const std::string_view cardType = tagOf(e, "CARDTYPE");
    if (cardType == "HERO") {
      const int64_t pid = intOf(e, "PLAYER_ID");
      if (pid > 0 && intOf(e, "PLAYER_LEADERBOARD_PLACE") > 0) heroes[pid] = &e;
      if (intTag(e, "BACON_DUO_TEAM_ID") > 0) s.duos = true;
    } else if (s.localPlayerID != 0 && intOf(e, "CONTROLLER") == s.localPlayerID &&
               is(e, "ZONE", "PLAY")) {
      if (cardType == "BATTLEGROUND_TRINKET" && !is(e, "BACON_IS_POTENTIAL_TRINKET", "1")) {
        s.trinkets.push_back(e.cardID);
      } else if (cardType == "BATTLEGROUND_QUEST_REWARD" || is(e, "QUEST", "1")) {
        s.quests.push_back(e.cardID);
      } else if (cardType == "BATTLEGROUND_HERO_BUDDY") {
        s.buddyDbf = intOf(e, "BACON_COMPANION_ID");  // the buddy's meter names the buddy
      }
    }
  }
  if (auto hero = entities.find(localHero); hero != entities.end() && s.localPlayerID != 0) {
    heroes[s.localPlayerID] = &hero->second;
  }
  if (localTeam > 0) s.duos = true;

  for (const auto& [pid, hero] : heroes) {
    LivePlayer p;
    p.playerID = pid;
    if (hero->cardID != kPlaceholderHero) {
      p.heroCardID = hero->cardID;
      p.heroID = heroBaseID(hero->cardID);
    }
    const int maxHealth = intTag(*hero, "HEALTH");
    p.health = std::max(0, maxHealth - intTag(*hero, "DAMAGE"));
    p.armor = intTag(*hero, "ARMOR");
    p.place = intTag(*hero, "PLAYER_LEADERBOARD_PLACE");
    p.tier = intTag(*hero, "PLAYER_TECH_LEVEL");
    p.team = intTag(*hero, "BACON_DUO_TEAM_ID");
    p.local = pid == s.localPlayerID;
    if (p.local) {
      if (localTeam > 0) p.team = localTeam;
      if (s.tier == 0) s.tier = p.tier;
      if (p.tier == 0) p.tier = s.tier;
    }
    p.out = (maxHealth > 0 && p.health <= 0) || (p.local && localLost);
    if (auto met = tracked_.history.met.find(pid); met != tracked_.history.met.end())
      p.lastMet = met->second;
    s.players.push_back(std::move(p));
  }
  std::stable_sort(s.players.begin(), s.players.end(), [](const auto& a, const auto& b) {
    return (a.place == 0 ? INT32_MAX : a.place) < (b.place == 0 ? INT32_MAX : b.place);
  });

  s.board = s.phase == LivePhase::Combat ? tracked_.ownBoard : boardOf(entities, s.localPlayerID);

  for (const std::string& card : tracked_.history.offered) {
    s.offeredCardIDs.push_back(card);
    addOnce(s.offeredHeroes, heroBaseID(card));
  }
  s.pickedCardID = tracked_.history.picked;
  if (auto hero = entities.find(localHero); s.pickedCardID.empty() && hero != entities.end()) {
    // Joined after the choice: the hero as it stands.
    if (hero->second.cardID != kPlaceholderHero) s.pickedCardID = hero->second.cardID;
  }
  if (!s.pickedCardID.empty()) s.pickedHero = heroBaseID(s.pickedCardID);
  s.tribesSeen = tracked_.history.tribes;
  s.shopCardIDs = tracked_.history.shopCards;

  const auto local =
      std::find_if(s.players.begin(), s.players.end(), [](const LivePlayer& p) { return p.local; });
  if (complete || (local != s.players.end() && local->out)) s.phase = LivePhase::Over;
  return s;
}

}  // namespace mirkle

// A live model of the running Battlegrounds game, kept beside the log parser from the same
// lines: who plays which hero, their standing, the boards met in combat, the local player's
// shop. It listens to the parser's entity changes and keeps only what the entities forget
// (offers, boards met, tribes seen); the rest is read from the entities when asked.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "gamelog/parser.h"

namespace mirkle {

enum class LivePhase {
  HeroChoice,  // before the first turn
  Shop,
  Combat,
  Over,  // the game ended, or was left, while it was followed
};

struct LiveMinion {
  std::string cardID;
  int attack = 0;
  int health = 0;
  bool golden = false;

  friend bool operator==(const LiveMinion&, const LiveMinion&) = default;
};

// A board as the local player met it: the opponent's minions when the fighting began.
struct LiveBoard {
  int turn = 0;  // the Battlegrounds turn (shop and combat count as one)
  std::vector<LiveMinion> minions;

  friend bool operator==(const LiveBoard&, const LiveBoard&) = default;
};

struct LivePlayer {
  int64_t playerID = 0;
  std::string heroID;      // the base hero, as the statistics count it
  std::string heroCardID;  // as the game shows it: a skin keeps its own id
  int health = 0;
  int armor = 0;
  int place = 0;  // leaderboard place; 0 while none
  int tier = 0;   // tavern tier; 0 where the log does not show it
  int team = 0;   // Duos team id; 0 in solo
  bool local = false;
  bool out = false;  // out of the game: `place` is where they finished
  std::optional<LiveBoard> lastMet;
};

struct LiveGameState {
  bool battlegrounds = false;  // false: nothing to show (no game, or another mode)
  bool spectated = false;
  bool duos = false;
  int64_t localPlayerID = 0;
  int turn = 0;  // the Battlegrounds turn; 0 during the hero choice
  LivePhase phase = LivePhase::HeroChoice;
  // Ordered by place (players without one last); the local player is among them.
  std::vector<LivePlayer> players;
  int64_t nextOpponentID = 0;
  // The local player's own side.
  std::vector<LiveMinion> board;
  int tier = 0;
  int gold = 0;
  std::vector<std::string> quests;    // card ids
  std::vector<std::string> trinkets;  // card ids
  int64_t buddyDbf = 0;               // in a lobby with buddies
  // The lobby, from the game entity.
  int64_t anomalyDbf = 0;
  std::vector<std::string> modes;  // its tag names, e.g. "BACON_QUESTS_ACTIVE", sorted
  // Heroes offered to the local player (every one shown, in the order first shown, rerolls
  // included)
  // and, once chosen, the pick. Base ids, as the statistics count them.
  std::vector<std::string> offeredHeroes;
  std::vector<std::string> offeredCardIDs;  // the same as the game shows them (skins)
  std::string pickedHero;
  std::string pickedCardID;
  // Tribes of the minions seen in the local player's shop so far, in the order first seen,
  // as the log spells them ("MURLOC"); and those minions' card ids.
  std::vector<std::string> tribesSeen;
  std::vector<std::string> shopCardIDs;
};

class LiveGame : public GameLogListener {
 public:
  // Listens to `parser` until destroyed; the parser must outlive it and stay where it is. Used
  // on the thread that feeds the parser; a view gets copies of `state()`.
  explicit LiveGame(GameLogParser& parser);
  ~LiveGame() override;
  LiveGame(const LiveGame&) = delete;
  LiveGame& operator=(const LiveGame&) = delete;

  // Grows whenever something shown may have changed: a view redraws when it moves.
  uint64_t revision() const { return revision_; }
  // The running game, or the last one followed until the next starts.
  LiveGameState state() const;

  void entitiesResetting() override;
  void entityChanged(const LogEntity& e, std::string_view tag) override;

 private:
  // What the entities forget: kept through a reconnect's rebuild of the same game.
  struct History {
    std::vector<std::string> offered;  // card ids, in the order offered
    std::string picked;
    std::map<int64_t, LiveBoard> met;  // by opponent player id
    std::vector<std::string> tribes;
    std::vector<std::string> shopCards;
    // Minions seen on the tavern's side: true when first seen there in the shop.
    absl::flat_hash_map<int64_t, bool> tavernSide;
  };
  struct Tracked {
    History history;
    int64_t gameEntity = 0;
    bool spectated = false;
    int64_t tavern = 0;                // the player id of the tavern (the game's own player)
    int turn = 0;                      // the game's turn: a shop and a combat each take one
    int64_t nextOpponent = 0;          // as the shop announced it to the local player
    int64_t combatOpponent = 0;        // player id of the hero fought in this combat
    int64_t metThisCombat = 0;         // whose board this combat's snapshot holds
    std::vector<LiveMinion> ownBoard;  // the local board as the combat began
  };
  // The history of the last Battlegrounds game, by its seed, for its rebuild after a reconnect.
  struct Carried {
    std::string seed;
    History history;
  };

  LiveGameState build() const;
  void seeOffer(const LogEntity& e);
  void seeTavernMinion(const LogEntity& e);
  void seeCombatHero(const LogEntity& e);
  void snapshotOpponent();

  GameLogParser& parser_;
  uint64_t revision_ = 0;
  Tracked tracked_;
  std::optional<LiveGameState> ended_;
  std::optional<Carried> carried_;
};

}  // namespace mirkle

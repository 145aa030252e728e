#pragma once

// Trimming a downloaded card list (the card database's cards.json of one locale) into the
// records of the package: pure functions over the raw bytes, safe on any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/statusor.h"
#include "data/records.h"

namespace mirkle {

// The smallest lists the data service accepts; fewer means the source changed under us.
struct TrimThresholds {
  int64_t minMinions = 100;
  int64_t minSpells = 10;
  int64_t minHeroes = 30;
};

struct TrimmedPackage {
  std::vector<Minion> pool;   // by tier, then name (byte order)
  std::vector<Spell> spells;  // by tier, then name
  std::vector<Hero> heroes;   // by name
};

// The tavern-pool minions (with golden versions), tavern spells and heroes (with hero powers)
// of the card list, validated and sorted. Errors are localized: errParseCards {err} when the
// bytes are not a JSON array of objects, then, first failure wins, errPoolTooSmall {count,min},
// errMinionIncomplete {name,id,tier}, errSpellPoolTooSmall, errSpellIncomplete,
// errHeroPoolTooSmall, errHeroIncomplete {name,id}.
absl::StatusOr<TrimmedPackage> trimPackage(std::string_view cardsJson,
                                           const TrimThresholds& thresholds = {});

// Every hero card that looks like a Battlegrounds hero, pool or not, with ID, Name and DbfId,
// and the skin dbfId → base hero ID map. Never fails: bytes that are not an array of objects
// give an empty archive.
HeroArchive trimHeroArchive(std::string_view cardsJson);

// Both of the above from one decode of the bytes, for callers that want both (the download and
// the command-line tool): the card list is the largest input mirkle reads.
//
// `boardMinions` keeps what the stats page needs of every minion that can stand on a recorded
// board but is not in the pool: the minion cards named by `boardIDs` (an id ending in "_G" also
// names the id without it), and every other minion card with a tier (tokens, minions that left
// the pool). A golden card (named by its plain card's battlegroundsPremiumDbfId, or naming it by
// battlegroundsNormalDbfId) is folded into its plain card's entry as its `Golden`; a golden of a
// pool minion adds nothing, and a golden whose plain card is not in the list stands alone.
// Entries have an ID and a Name, keep the plain card's tier (0 for old collectible cards), and
// are sorted by ID. They never make trimming fail.
//
// `boardTribes` holds every minion card of the list, whatever its tier and whether or not a
// recorded board names it, grouped by its tribes (a golden card by its plain card's), groups
// in order of their first card by ID.
struct TrimmedCards {
  TrimmedPackage package;
  HeroArchive archive;
  std::vector<Minion> boardMinions;
  std::vector<TribeGroup> boardTribes;
};
absl::StatusOr<TrimmedCards> trimCards(std::string_view cardsJson,
                                       const TrimThresholds& thresholds = {},
                                       std::span<const std::string> boardIDs = {});

}  // namespace mirkle

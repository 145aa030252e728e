#pragma once

// Made-up match histories for the stats page's window tests and benchmarks: matches spread
// evenly over a span, with heroes and boards from a card package, several accounts, Duos,
// friendly and placeless matches, golden minions and a board card the package does not have.

#include <random>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "data/records.h"
#include "gamelog/parser.h"

namespace mirkle::test_support {

struct MatchYearShape {
  int count = 1500;
  absl::Duration span = absl::Hours(24 * 365);
  int heroes = 40;  // the first this many heroes of the package
  std::vector<std::string> accounts = {"Aurora#1234", "Borealis#5678"};
  unsigned seed = 20261216;
};

inline std::vector<Match> matchYear(const std::vector<Hero>& heroes,
                                    const std::vector<Minion>& pool, absl::Time now,
                                    const MatchYearShape& shape = {}) {
  static const char* const kTribes[] = {"BEAST",     "MECHANICAL", "DEMON", "MURLOC", "DRAGON",
                                        "ELEMENTAL", "PIRATE",     "NAGA",  "UNDEAD", "KOBOLD"};
  std::mt19937 rng(shape.seed);
  std::vector<Match> out;
  out.reserve(static_cast<size_t>(shape.count));
  const int heroCount = std::min<int>(shape.heroes, static_cast<int>(heroes.size()));
  const double step = absl::ToDoubleSeconds(shape.span) / shape.count;
  for (int i = 0; i < shape.count; ++i) {
    Match m;
    m.start = now - shape.span + absl::Seconds(step * (i + 1)) - absl::Minutes(1);
    // Favourites: a few heroes are played far more often than the rest.
    const int pick = static_cast<int>(rng() % 100);
    const int hero = pick < 40 ? pick % 5 : static_cast<int>(rng() % std::max(1, heroCount));
    if (heroCount > 0) m.heroID = heroes[static_cast<size_t>(hero)].ID;
    m.duos = rng() % 5 == 0;
    m.friendly = rng() % 20 == 0;
    m.place = rng() % 33 == 0 ? 0 : 1 + static_cast<int>(rng() % (m.duos ? 4 : 8));
    const size_t account =
        rng() % 10 < 8 ? 0 : 1 + rng() % std::max<size_t>(1, shape.accounts.size() - 1);
    m.account = shape.accounts[std::min(account, shape.accounts.size() - 1)];
    m.playerName = m.account;
    const int size = 3 + static_cast<int>(rng() % 5);
    for (int k = 0; k < size && !pool.empty(); ++k) {
      const Minion& mn = pool[rng() % pool.size()];
      if (rng() % 6 == 0) {
        m.boardIDs.push_back(mn.Golden && !mn.Golden->ID.empty() ? mn.Golden->ID : mn.ID + "_G");
      } else {
        m.boardIDs.push_back(mn.ID);
      }
    }
    if (i % 97 == 0) m.boardIDs.push_back("BG_NOT_IN_PACKAGE");
    // The match's own tribes stand in when the package gives the board none.
    m.tribes = {kTribes[rng() % 10], kTribes[rng() % 10]};
    if (m.tribes[0] == m.tribes[1]) m.tribes.pop_back();
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace mirkle::test_support

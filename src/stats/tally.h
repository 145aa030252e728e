#pragma once

// The one pass over the matches that the whole snapshot is built from.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "absl/time/civil_time.h"
#include "stats/stats.h"

namespace mirkle {

// Placed matches (neither friendly nor without a place): how many, their places summed, first
// places and top-four finishes.
struct PlaceCounts {
  int count = 0;
  int64_t sum = 0;
  int wins = 0;
  int top4 = 0;

  void add(int place) {
    ++count;
    sum += place;
    wins += place == 1;
    top4 += place < 5;
  }
  // The average place; 0 without a placed match.
  double avg() const { return count > 0 ? static_cast<double>(sum) / count : 0; }
};

// One calendar day of the window.
struct DayAgg {
  int games = 0;  // every match, friendly and placeless ones too
  PlaceCounts placed{};
};

struct HeroAgg {
  std::string_view key;
  int games = 0;  // placed matches and placeless ones
  PlaceCounts placed{};
};

// A match of the window, with its start on its own clock and the hero it counts under.
struct WindowMatch {
  const Match* match = nullptr;
  absl::CivilMinute local;
  std::string_view heroKey;
};

struct StatsTally {
  int days = kDefaultStatsRange;  // the window's size, in calendar days ending with today
  absl::CivilDay firstDay;        // the window's first day
  std::vector<DayAgg> byDay;      // the window's days up to today, oldest first
  int futureDays = 0;             // days after today with a match
  PlaceCounts window, previous, allTime;
  int64_t allGames = 0;
  std::vector<HeroAgg> heroes;       // the window's heroes with a placed match, in order of it
  std::vector<WindowMatch> matches;  // the window's matches in start order
  std::string_view playerName;       // of the newest match that has one
};

// The tally of `in.matches` (with an account, only of its matches), counted in start order.
StatsTally countMatches(const SnapshotInputs& in,
                        std::optional<std::string_view> account = std::nullopt);

// Indexes of `matches` ordered by start, oldest first, equal starts in list order.
std::vector<size_t> byStart(std::span<const Match> matches);

}  // namespace mirkle

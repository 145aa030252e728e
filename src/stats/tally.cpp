#include "stats/tally.h"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <set>

#include "absl/container/flat_hash_map.h"
#include "stats/hash_key.h"

namespace mirkle {
namespace {

// A strictly decimal, positive database id; 0 for anything else.
int64_t parseDbf(std::string_view text) {
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v <= 0) return 0;
  return v;
}

// The hero a match counts under: a skin's database id leads to its base hero; an unmapped match
// keeps its own hero id. Each distinct id has a number, so that the window's heroes are counted
// by index: a match with a known database id needs no hashing of its hero id.
class HeroKeys {
 public:
  struct Key {
    std::string_view id;
    uint32_t number = 0;  // below size()
  };

  HeroKeys(std::span<const Hero> heroes, const std::map<std::string, std::string>* skinDbfs) {
    const size_t count = heroes.size() + (skinDbfs != nullptr ? skinDbfs->size() : 0);
    byDbf_.reserve(count);
    byID_.reserve(count);
    for (const Hero& h : heroes) {
      if (h.DbfId > 0) byDbf_[h.DbfId] = number(h.ID);
    }
    if (skinDbfs == nullptr) return;
    for (const auto& [dbf, base] : *skinDbfs) {
      if (int64_t n = parseDbf(dbf); n > 0) byDbf_[n] = number(base);
    }
  }

  // The id's storage is the list's or the match's own.
  Key of(const Match& m) {
    if (m.heroDbf > 0) {
      if (auto it = byDbf_.find(m.heroDbf); it != byDbf_.end()) {
        return Key{ids_[it->second], it->second};
      }
    }
    const uint32_t n = number(m.heroID);
    return Key{ids_[n], n};
  }
  size_t size() const { return ids_.size(); }

 private:
  uint32_t number(std::string_view id) {
    auto [it, added] = byID_.try_emplace(hashKey(id), static_cast<uint32_t>(ids_.size()));
    if (added) ids_.push_back(id);
    return it->second;
  }

  absl::flat_hash_map<int64_t, uint32_t> byDbf_;
  absl::flat_hash_map<absl::string_view, uint32_t> byID_;
  std::vector<std::string_view> ids_;  // by number: the first storage of each id
};

// A match's calendar day is that of its own zone: the offset its start was written with when it
// came from a file, else the local zone. Fixed zones are looked up through a locked registry,
// and an archive holds one or two offsets, so the last one is kept.
class MatchZones {
 public:
  explicit MatchZones(absl::TimeZone local) : local_(local) {}

  absl::TimeZone of(const Match& m) {
    if (!m.startOffset) return local_;
    if (*m.startOffset != lastOffset_) {
      lastFixed_ = absl::FixedTimeZone(*m.startOffset);
      lastOffset_ = *m.startOffset;
    }
    return lastFixed_;
  }

 private:
  absl::TimeZone local_;
  int32_t lastOffset_ = 0;
  absl::TimeZone lastFixed_ = absl::UTCTimeZone();  // the zone of offset 0
};

}  // namespace

std::vector<size_t> byStart(std::span<const Match> matches) {
  std::vector<size_t> order(matches.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // The list the application keeps is already sorted, so that case skips the sort.
  const bool sorted =
      std::is_sorted(matches.begin(), matches.end(),
                     [](const Match& a, const Match& b) { return a.start < b.start; });
  if (!sorted) {
    std::stable_sort(order.begin(), order.end(), [&matches](size_t a, size_t b) {
      return matches[a].start < matches[b].start;
    });
  }
  return order;
}

StatsTally countMatches(const SnapshotInputs& in, std::optional<std::string_view> account) {
  StatsTally t;
  t.days = in.days < 1 ? kDefaultStatsRange : std::min(in.days, kMaxStatsWindow);
  // Calendar days in the zone: the window is the days ending with today, the previous window
  // as many days before it. FromCivil gives the first instant of a day, DST or not.
  const absl::CivilDay today = absl::ToCivilDay(in.now, in.zone);
  t.firstDay = today - (t.days - 1);
  const absl::Time windowStart = absl::FromCivil(t.firstDay, in.zone);
  const absl::Time prevStart = absl::FromCivil(today - (2 * t.days - 1), in.zone);
  // Only the window's days are ever read back, so earlier matches need no calendar day. Days up
  // to today are slots; a start after now only needs to count as an active day.
  t.byDay.resize(static_cast<size_t>(t.days));
  std::set<absl::CivilDay> futureDays;
  HeroKeys keys(in.heroes, in.skinDbfs);
  MatchZones zones(in.zone);
  constexpr uint32_t kNoHero = UINT32_MAX;
  std::vector<uint32_t> heroIndex;        // by hero number: the index in t.heroes
  std::vector<uint32_t> placeless;        // the heroes of the window's placeless matches
  std::optional<absl::CivilDay> lastDay;  // of the previous window match
  int64_t lastSlot = -1;                  // its index in t.byDay; -1: after today

  // A subsequence of the list in start order is its matches in start order: the account's
  // matches are picked out here rather than copied beforehand.
  for (size_t i : byStart(in.matches)) {
    const Match& m = in.matches[i];
    if (account && m.account != *account) continue;
    ++t.allGames;
    if (!m.playerName.empty()) t.playerName = m.playerName;
    const bool placed = !m.friendly && m.place != 0;
    if (placed) t.allTime.add(m.place);
    if (m.start < windowStart) {
      if (placed && m.start >= prevStart) t.previous.add(m.place);
      continue;
    }
    const HeroKeys::Key hero = keys.of(m);
    const WindowMatch& w =
        t.matches.emplace_back(WindowMatch{&m, absl::ToCivilMinute(m.start, zones.of(m)), hero.id});
    // Days after today are only compared, never subtracted: the day of the infinite future is
    // too far away for a difference in days.
    const absl::CivilDay localDay(w.local);
    if (localDay != lastDay) {  // matches in start order mostly share the previous one's day
      lastDay = localDay;
      // A clock turned back across midnight can label a start after the window's first
      // instant with the day before; it counts on the window's first day.
      lastSlot = localDay <= today ? std::max<int64_t>(0, localDay - t.firstDay) : -1;
    }
    DayAgg* day = nullptr;
    if (lastSlot >= 0) {
      day = &t.byDay[static_cast<size_t>(lastSlot)];
      ++day->games;
    } else {
      futureDays.insert(localDay);
    }
    if (!placed) {
      if (!m.friendly) placeless.push_back(hero.number);
      continue;
    }
    t.window.add(m.place);
    if (day != nullptr) day->placed.add(m.place);
    if (heroIndex.size() < keys.size()) heroIndex.resize(keys.size(), kNoHero);
    uint32_t& index = heroIndex[hero.number];
    if (index == kNoHero) {
      index = static_cast<uint32_t>(t.heroes.size());
      t.heroes.push_back(HeroAgg{.key = w.heroKey});
    }
    HeroAgg& h = t.heroes[index];
    ++h.games;
    h.placed.add(m.place);
  }
  // Placeless matches count as games of a hero that has placed ones, never as a new hero.
  for (uint32_t hero : placeless) {
    if (hero < heroIndex.size() && heroIndex[hero] != kNoHero) ++t.heroes[heroIndex[hero]].games;
  }
  t.futureDays = static_cast<int>(futureDays.size());
  return t;
}

}  // namespace mirkle

#include "stats/stats.h"

#include <algorithm>

#include "absl/container/flat_hash_set.h"
#include "locales/catalog.h"
#include "stats/board_stats.h"
#include "stats/snapshot.h"
#include "stats/tally.h"

namespace mirkle {

using locales::formatMessage;

HeroStat statHeroByID(const StatsSnapshot* snapshot, std::string_view id,
                      std::string_view language) {
  if (snapshot != nullptr) {
    for (const HeroStat& h : snapshot->heroes) {
      if (h.id == id) return h;
    }
  }
  return HeroStat{.id = std::string(id),
                  .name = formatMessage(language, "unknownHero"),
                  .grad = heroGradIndex(id)};
}

std::vector<RecentMatch> heroHistoryMatches(const StatsSnapshot* snapshot, std::string_view id) {
  std::vector<RecentMatch> out;
  if (snapshot == nullptr) return out;
  for (const RecentMatch& r : snapshot->matches) {
    if (r.heroID == id && r.mode != MatchMode::Friendly) out.push_back(r);
  }
  return out;
}

BoardStat statBoardByKey(const StatsSnapshot* snapshot, HistoryKind kind, std::string_view key,
                         std::string_view language) {
  if (snapshot != nullptr) {
    const std::vector<BoardStat>& rows =
        kind == HistoryKind::Comp ? snapshot->comps : snapshot->tribes;
    for (const BoardStat& b : rows) {
      if (b.key == key) return b;
    }
  }
  BoardStat none{.key = std::string(key)};
  if (kind == HistoryKind::Tribe) {
    none.name = mainTribeName(key, language);
    return none;
  }
  none.name = none.key;
  for (const Comp& c : compTable()) {
    if (c.id != key) continue;
    none.name = c.name(language);
    none.iconID = c.iconID;
  }
  return none;
}

std::vector<RecentMatch> historyMatches(const StatsSnapshot* snapshot, HistoryKind kind,
                                        std::string_view key) {
  if (kind == HistoryKind::Hero) return heroHistoryMatches(snapshot, key);
  std::vector<RecentMatch> out;
  if (snapshot == nullptr) return out;
  for (const RecentMatch& r : snapshot->matches) {
    const std::string& of = kind == HistoryKind::Comp ? r.compID : r.mainTribe;
    if (of == key && r.mode != MatchMode::Friendly) out.push_back(r);
  }
  return out;
}

std::map<std::string, CompRecord, std::less<>> compRecords(std::span<const Match> matches,
                                                           std::span<const Minion> pool,
                                                           std::span<const Minion> boardMinions,
                                                           std::span<const Comp> comps,
                                                           std::span<const TribeGroup> tribes) {
  const std::vector<CompPattern> patterns = compPatterns(comps);
  BoardIndex index(tribes, pool, boardMinions, patterns);
  BoardNamer boards(index);
  return compRecordsOf(matches, boards, patterns);
}

std::vector<std::string> recordedBoardIDs(std::span<const Match> matches) {
  absl::flat_hash_set<std::string_view> seen;
  std::vector<std::string> out;
  for (const Match& m : matches) {
    for (const std::string& id : m.boardIDs) {
      if (seen.insert(id).second) out.push_back(id);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

int heroGradIndex(std::string_view id) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : id) {
    hash ^= c;
    hash *= 16777619u;
  }
  return static_cast<int>(hash % kHeroGradCount);
}

std::string formatInt(int64_t n) {
  // The magnitude in unsigned arithmetic, so the most negative value has one too.
  uint64_t mag = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  std::string digits = std::to_string(mag);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 + 1);
  if (n < 0) out.push_back('-');
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string prevWindowLabel(int days, std::string_view language) {
  if (days == 7) return formatMessage(language, "windowWeek");
  if (days == 30) return formatMessage(language, "windowMonth");
  return formatMessage(language, "windowPeriod");
}

std::vector<std::string> accountList(const std::vector<Match>& matches) {
  const std::vector<size_t> order = byStart(matches);
  std::vector<std::string> out;
  absl::flat_hash_set<std::string_view> seen;
  for (size_t pos = order.size(); pos-- > 0;) {
    const std::string& account = matches[order[pos]].account;
    if (!account.empty() && seen.insert(account).second) out.push_back(account);
  }
  return out;
}

int statsRangeIndex(int days) {
  for (size_t i = 0; i < kStatsRanges.size(); ++i) {
    if (kStatsRanges[i] == days) return static_cast<int>(i);
  }
  return 1;
}

int statsRangeDays(int index) {
  if (index < 0 || index >= static_cast<int>(kStatsRanges.size())) return kDefaultStatsRange;
  return kStatsRanges[static_cast<size_t>(index)];
}

int sanitizeStatsRange(int days) {
  return std::find(kStatsRanges.begin(), kStatsRanges.end(), days) != kStatsRanges.end()
             ? days
             : kDefaultStatsRange;
}

StatsRefresh computeStatsRefresh(const StatsSources& sources) {
  StatsRefresh out;
  static const std::vector<Match> kNoMatches;
  const std::vector<Match>& all = sources.matches ? *sources.matches : kNoMatches;
  if (all.empty()) return out;

  out.accounts = accountList(all);
  out.account = sources.account;
  if (!out.accounts.empty() &&
      std::find(out.accounts.begin(), out.accounts.end(), out.account) == out.accounts.end()) {
    out.account = out.accounts.front();
  }

  const bool archiveHeroes = sources.archive != nullptr && !sources.archive->Heroes.empty();
  std::span<const Hero> heroes;
  if (archiveHeroes) {
    heroes = sources.archive->Heroes;
  } else if (sources.heroes != nullptr) {
    heroes = *sources.heroes;
  }

  const auto listOf = [](const std::vector<Minion>* list) {
    return list != nullptr ? std::span<const Minion>(*list) : std::span<const Minion>();
  };
  const std::span<const Minion> pool = listOf(sources.pool);
  const std::span<const Minion> boardMinions = listOf(sources.boardMinions);
  const std::span<const TribeGroup> tribes =
      sources.boardTribes != nullptr ? *sources.boardTribes : std::span<const TribeGroup>();

  // One namer for the snapshot and the comp records, so that each board is named once.
  const std::vector<CompPattern> patterns = compPatterns(sources.comps);
  BoardIndex index(tribes, pool, boardMinions, patterns);
  BoardNamer boards(index, all);
  // With several accounts only the chosen one's matches count; they are picked out of the list
  // as it is counted rather than copied.
  std::optional<std::string_view> account;
  if (out.accounts.size() > 1) account = out.account;

  out.stats = buildStatsSnapshot(
      {
          .matches = all,
          .pool = pool,
          .boardMinions = boardMinions,
          .boardTribes = tribes,
          .comps = sources.comps,
          .heroes = heroes,
          .skinDbfs = sources.archive != nullptr ? &sources.archive->SkinDbfs : nullptr,
          .now = sources.now,
          .zone = sources.zone,
          .days = sources.rangeDays <= 0 ? kDefaultStatsRange : sources.rangeDays,
          .language = sources.language,
      },
      account, boards, patterns);
  if (!out.account.empty()) out.stats->player.battletag = out.account;
  out.compRecords = compRecordsOf(all, boards, patterns);
  return out;
}

}  // namespace mirkle

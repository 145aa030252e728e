#include "data/trim.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "locales/apperr.h"
#include "platform/utf8.h"
#include "simdjson.h"

namespace mirkle {
namespace {

namespace od = simdjson::ondemand;

// The keys of a card that trimming reads. Everything else in a card is skipped.
enum Key : uint8_t {
  kDbfId,
  kIsPoolMinion,
  kIsPoolSpell,
  kBattlegroundsHero,
  kId,
  kName,
  kText,
  kAttack,
  kHealth,
  kRace,
  kRaces,
  kTechLevel,
  kMechanics,
  kElite,
  kDuosExclusive,
  kPremiumDbfId,
  kAssociatedRaces,
  kArmor,
  kHeroPowerDbfId,
  kType,
  kNormalDbfId,
  kKeyCount,
};

constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
    "dbfId",
    "isBattlegroundsPoolMinion",
    "isBattlegroundsPoolSpell",
    "battlegroundsHero",
    "id",
    "name",
    "text",
    "attack",
    "health",
    "race",
    "races",
    "techLevel",
    "mechanics",
    "elite",
    "isBattlegroundsDuosExclusive",
    "battlegroundsPremiumDbfId",
    "battlegroundsAssociatedRaces",
    "armor",
    "heroPowerDbfId",
    "type",
    "battlegroundsNormalDbfId",
};

// Keys bucketed by length, so that a card's ~25 keys are each compared with one or two
// candidates instead of all twenty.
constexpr size_t kMaxKeyLength = 32;
constexpr std::array<uint32_t, kMaxKeyLength> kKeysByLength = [] {
  std::array<uint32_t, kMaxKeyLength> byLength{};
  for (size_t i = 0; i < kKeyNames.size(); ++i) byLength[kKeyNames[i].size()] |= 1u << i;
  return byLength;
}();
static_assert(kKeyCount <= 32);

int keyIndex(std::string_view key) {
  if (key.size() >= kMaxKeyLength) return -1;
  for (uint32_t mask = kKeysByLength[key.size()]; mask != 0; mask &= mask - 1) {
    const int i = std::countr_zero(mask);
    if (kKeyNames[static_cast<size_t>(i)] == key) return i;
  }
  return -1;
}

// Numbers are read as floating point and truncated toward zero; values beyond the 64-bit range
// saturate rather than overflow.
int64_t truncateNumber(double d) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (std::isnan(d)) return 0;
  if (d >= kLimit) return std::numeric_limits<int64_t>::max();
  if (d <= -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// Deeper nesting than any card list has; it keeps the validating walk's recursion bounded.
constexpr int kMaxDepth = 256;

// The key of a field. Keys without escapes (every key of a real list) are read in place; only an
// escaped key is unescaped into the parser's string buffer. Stage 1 has checked that every
// string is closed, and `end` bounds the scan anyway.
simdjson::error_code fieldKey(od::field& field, const char* end, std::string_view& key) {
  const char* raw = field.key().raw();
  const char* p = raw;
  while (p < end && *p != '"' && *p != '\\') ++p;
  if (p < end && *p == '"') {
    key = std::string_view(raw, static_cast<size_t>(p - raw));
    return simdjson::SUCCESS;
  }
  return field.unescaped_key().get(key);
}

// Reads a value nobody uses, to the end, so that malformed JSON anywhere in the list is an
// error as it would be for a generic decoder.
simdjson::error_code validateValue(od::value value, const char* end, int depth) {
  if (depth > kMaxDepth) return simdjson::DEPTH_ERROR;
  od::json_type type;
  if (auto err = value.type().get(type)) return err;
  switch (type) {
    case od::json_type::array: {
      od::array array;
      if (auto err = value.get_array().get(array)) return err;
      for (auto element : array) {
        od::value child;
        if (auto err = element.get(child)) return err;
        if (auto err = validateValue(child, end, depth + 1)) return err;
      }
      return simdjson::SUCCESS;
    }
    case od::json_type::object: {
      od::object object;
      if (auto err = value.get_object().get(object)) return err;
      for (auto entry : object) {
        od::field field;
        if (auto err = std::move(entry).get(field)) return err;
        std::string_view key;
        if (auto err = fieldKey(field, end, key)) return err;
        if (auto err = validateValue(field.value(), end, depth + 1)) return err;
      }
      return simdjson::SUCCESS;
    }
    case od::json_type::number: {
      double d;
      return value.get_double().get(d);
    }
    case od::json_type::string: {
      std::string_view str;
      return value.get_string().get(str);
    }
    case od::json_type::boolean: {
      bool b;
      return value.get_bool().get(b);
    }
    case od::json_type::null: {
      bool isNull = false;
      if (auto err = value.is_null().get(isNull)) return err;
      return isNull ? simdjson::SUCCESS : simdjson::N_ATOM_ERROR;
    }
  }
  return simdjson::TAPE_ERROR;
}

// The values of one card under the keys above. A missing key, or a value of another JSON type
// than expected, reads as the empty value; a key given twice takes its last value, as a generic
// decoder into a map would. Strings point into the parser's buffers and live as long as the
// parse.
struct Card {
  uint32_t numbers = 0;  // bit per key: holds a number
  std::array<int64_t, kKeyCount> num{};
  std::array<bool, kKeyCount> flag{};
  std::array<std::string_view, kKeyCount> str{};
  std::vector<std::string_view> races, mechanics, associatedRaces;

  void reset() {
    numbers = 0;
    num.fill(0);
    flag.fill(false);
    str.fill({});
    races.clear();
    mechanics.clear();
    associatedRaces.clear();
  }
  bool isNumber(Key k) const { return (numbers >> k) & 1u; }
  std::vector<std::string_view>* list(Key k) {
    switch (k) {
      case kRaces:
        return &races;
      case kMechanics:
        return &mechanics;
      case kAssociatedRaces:
        return &associatedRaces;
      default:
        return nullptr;
    }
  }
};

// What a golden or hero-power link needs of the card it names.
struct LinkTarget {
  std::string_view id, name, text;
  int64_t attack = 0;
  int64_t health = 0;
  int32_t minion = -1;  // index in BoardCards::cards when it is a minion card
};

simdjson::error_code readField(Card& card, Key k, od::value value, const char* end) {
  od::json_type type;
  if (auto err = value.type().get(type)) return err;
  card.numbers &= ~(1u << k);
  card.num[k] = 0;
  card.flag[k] = false;
  card.str[k] = {};
  std::vector<std::string_view>* list = card.list(k);
  if (list != nullptr) list->clear();

  if (list != nullptr && type == od::json_type::array) {
    od::array array;
    if (auto err = value.get_array().get(array)) return err;
    for (auto element : array) {
      od::value item;
      if (auto err = element.get(item)) return err;
      od::json_type itemType;
      if (auto err = item.type().get(itemType)) return err;
      if (itemType != od::json_type::string) {
        if (auto err = validateValue(item, end, 2)) return err;
        continue;
      }
      std::string_view s;
      if (auto err = item.get_string().get(s)) return err;
      list->push_back(s);
    }
    return simdjson::SUCCESS;
  }
  const bool wantsNumber = k == kDbfId || k == kAttack || k == kHealth || k == kTechLevel ||
                           k == kPremiumDbfId || k == kArmor || k == kHeroPowerDbfId ||
                           k == kNormalDbfId;
  const bool wantsFlag = k == kIsPoolMinion || k == kIsPoolSpell || k == kBattlegroundsHero ||
                         k == kElite || k == kDuosExclusive;
  if (wantsNumber && type == od::json_type::number) {
    double d;
    if (auto err = value.get_double().get(d)) return err;
    card.num[k] = truncateNumber(d);
    card.numbers |= 1u << k;
    return simdjson::SUCCESS;
  }
  if (wantsFlag && type == od::json_type::boolean) {
    return value.get_bool().get(card.flag[k]);
  }
  if (!wantsNumber && !wantsFlag && list == nullptr && type == od::json_type::string) {
    return value.get_string().get(card.str[k]);
  }
  return validateValue(value, end, 1);  // another type than expected: absent
}

simdjson::error_code readCard(od::object object, const char* end, Card& card) {
  card.reset();
  for (auto entry : object) {
    od::field field;
    if (auto err = std::move(entry).get(field)) return err;
    std::string_view key;
    if (auto err = fieldKey(field, end, key)) return err;
    const int i = keyIndex(key);
    auto err = i < 0 ? validateValue(field.value(), end, 1)
                     : readField(card, static_cast<Key>(i), field.value(), end);
    if (err) return err;
  }
  return simdjson::SUCCESS;
}

std::vector<std::string> owned(const std::vector<std::string_view>& list) {
  return {list.begin(), list.end()};
}

// The database's single tribe stands in for a missing tribe list, as in the pool.
void setRaces(Minion& m, std::vector<std::string> races) {
  m.Races = std::move(races);
  if (m.Races.empty() && !m.Race.empty()) m.Races.push_back(m.Race);
}

// A minion card as read, kept until the walk ends for the board minions: which of them are
// wanted depends on golden links that may point forward.
struct MinionCard {
  std::string_view id, name, text, race;
  int64_t attack = 0;
  int64_t health = 0;
  int64_t techLevel = 0;
  int64_t premiumDbfId = 0;
  int64_t normalDbfId = 0;
  bool hasPremium = false;
  bool hasNormal = false;
  bool inPool = false;
  uint32_t racesAt = 0, raceCount = 0, mechanicsAt = 0, mechanicCount = 0;  // into `words`
};

// Every minion card of the list, with their tribe and mechanic lists in one shared vector so
// that keeping ten thousand cards costs no allocation per card.
struct BoardCards {
  std::vector<MinionCard> cards;
  std::vector<std::string_view> words;

  int32_t add(const Card& card) {
    MinionCard m;
    m.id = card.str[kId];
    m.name = card.str[kName];
    m.text = card.str[kText];
    m.race = card.str[kRace];
    m.attack = card.num[kAttack];
    m.health = card.num[kHealth];
    m.techLevel = card.num[kTechLevel];
    m.premiumDbfId = card.num[kPremiumDbfId];
    m.normalDbfId = card.num[kNormalDbfId];
    m.hasPremium = card.isNumber(kPremiumDbfId);
    m.hasNormal = card.isNumber(kNormalDbfId);
    m.inPool = card.flag[kIsPoolMinion];
    m.racesAt = static_cast<uint32_t>(words.size());
    m.raceCount = static_cast<uint32_t>(card.races.size());
    words.insert(words.end(), card.races.begin(), card.races.end());
    m.mechanicsAt = static_cast<uint32_t>(words.size());
    m.mechanicCount = static_cast<uint32_t>(card.mechanics.size());
    words.insert(words.end(), card.mechanics.begin(), card.mechanics.end());
    cards.push_back(m);
    return static_cast<int32_t>(cards.size() - 1);
  }
  std::vector<std::string> list(uint32_t at, uint32_t count) const {
    return {words.begin() + at, words.begin() + at + count};
  }
};

// Which minion card of the walked list is the golden or the plain copy of which (-1: none).
struct GoldenLinks {
  std::vector<int32_t> plainOf, goldenOf;
};

GoldenLinks linkGoldens(const BoardCards& board,
                        const absl::flat_hash_map<int64_t, LinkTarget>& byDbfId) {
  const std::vector<MinionCard>& cards = board.cards;
  const size_t n = cards.size();
  auto minionAt = [&byDbfId](int64_t dbfId) {
    auto it = byDbfId.find(dbfId);
    return it == byDbfId.end() ? -1 : it->second.minion;
  };
  // Golden links go both ways; the plain card's own link is applied last and wins, as it does
  // for the pool's golden versions.
  GoldenLinks links{std::vector<int32_t>(n, -1), std::vector<int32_t>(n, -1)};
  std::vector<int32_t>& plainOf = links.plainOf;
  std::vector<int32_t>& goldenOf = links.goldenOf;
  for (size_t i = 0; i < n; ++i) {
    if (!cards[i].hasNormal) continue;
    const int32_t plain = minionAt(cards[i].normalDbfId);
    if (plain < 0 || static_cast<size_t>(plain) == i) continue;
    plainOf[i] = plain;
    goldenOf[static_cast<size_t>(plain)] = static_cast<int32_t>(i);
  }
  for (size_t i = 0; i < n; ++i) {
    if (!cards[i].hasPremium) continue;
    const int32_t golden = minionAt(cards[i].premiumDbfId);
    if (golden < 0 || static_cast<size_t>(golden) == i) continue;
    goldenOf[i] = golden;
    plainOf[static_cast<size_t>(golden)] = static_cast<int32_t>(i);
  }
  return links;
}

// The tribes of a minion card: its list, else its single tribe.
std::span<const std::string_view> cardTribes(const BoardCards& board, const MinionCard& c) {
  if (c.raceCount != 0) return {board.words.data() + c.racesAt, c.raceCount};
  if (c.race.empty()) return {};
  return {&c.race, 1};
}

// Every minion card of the walked list by the tribes it carries (see TrimmedCards); a golden
// card carries its plain card's.
std::vector<TribeGroup> pickBoardTribes(const BoardCards& board, const GoldenLinks& links) {
  const std::vector<MinionCard>& cards = board.cards;
  // By ID; of two cards with one ID the later one in the list is kept, as for dbfIds.
  std::vector<int32_t> order(cards.size());
  for (size_t i = 0; i < cards.size(); ++i) order[i] = static_cast<int32_t>(i);
  std::sort(order.begin(), order.end(), [&cards](int32_t a, int32_t b) {
    const std::string_view x = cards[static_cast<size_t>(a)].id;
    const std::string_view y = cards[static_cast<size_t>(b)].id;
    return x != y ? x < y : a < b;
  });
  std::vector<TribeGroup> out;
  absl::flat_hash_map<std::string, size_t> groupOf;  // the tribes joined by spaces
  for (size_t k = 0; k < order.size(); ++k) {
    const MinionCard& c = cards[static_cast<size_t>(order[k])];
    if (c.id.empty()) continue;
    if (k + 1 < order.size() && cards[static_cast<size_t>(order[k + 1])].id == c.id) continue;
    const int32_t plain = links.plainOf[static_cast<size_t>(order[k])];
    const std::span<const std::string_view> tribes =
        cardTribes(board, plain >= 0 ? cards[static_cast<size_t>(plain)] : c);
    std::string key;
    for (std::string_view t : tribes) {
      key.append(t);
      key.push_back(' ');
    }
    auto [it, added] = groupOf.try_emplace(std::move(key), out.size());
    if (added) out.push_back(TribeGroup{.Races = {tribes.begin(), tribes.end()}});
    out[it->second].IDs.emplace_back(c.id);
  }
  return out;
}

// The board minions of the walked list (see TrimmedCards), sorted by ID.
std::vector<Minion> pickBoardMinions(const BoardCards& board, const GoldenLinks& links,
                                     std::span<const std::string> boardIDs) {
  const std::vector<MinionCard>& cards = board.cards;
  const size_t n = cards.size();
  const std::vector<int32_t>& plainOf = links.plainOf;
  const std::vector<int32_t>& goldenOf = links.goldenOf;

  absl::flat_hash_set<std::string_view> asked;
  for (const std::string& id : boardIDs) {
    asked.insert(id);
    if (id.size() > 2 && id.ends_with("_G"))
      asked.insert(std::string_view(id).substr(0, id.size() - 2));
  }

  // Buddies are not set apart: in their seasons they stood on boards like any minion.
  std::vector<uint8_t> chosen(n, 0);
  std::vector<int32_t> picked;
  for (size_t i = 0; i < n; ++i) {
    const MinionCard& c = cards[i];
    if (c.techLevel <= 0 && (asked.empty() || !asked.contains(c.id))) continue;
    const int32_t entry = plainOf[i] >= 0 ? plainOf[i] : static_cast<int32_t>(i);
    const MinionCard& e = cards[static_cast<size_t>(entry)];
    if (e.inPool || e.id.empty() || e.name.empty() || chosen[static_cast<size_t>(entry)]) continue;
    chosen[static_cast<size_t>(entry)] = 1;
    picked.push_back(entry);
  }
  // By ID; of two cards with one ID the later one in the list is kept, as for dbfIds.
  std::sort(picked.begin(), picked.end(), [&cards](int32_t a, int32_t b) {
    const std::string_view x = cards[static_cast<size_t>(a)].id;
    const std::string_view y = cards[static_cast<size_t>(b)].id;
    return x != y ? x < y : a < b;
  });

  std::vector<Minion> out;
  out.reserve(picked.size());
  for (size_t k = 0; k < picked.size(); ++k) {
    const MinionCard& c = cards[static_cast<size_t>(picked[k])];
    if (k + 1 < picked.size() && cards[static_cast<size_t>(picked[k + 1])].id == c.id) continue;
    Minion m;
    m.ID = std::string(c.id);
    m.Name = std::string(c.name);
    m.Text = std::string(c.text);
    m.Attack = c.attack;
    m.Health = c.health;
    m.Race = std::string(c.race);
    setRaces(m, board.list(c.racesAt, c.raceCount));
    m.TechLevel = c.techLevel;
    m.Mechanics = board.list(c.mechanicsAt, c.mechanicCount);
    if (const int32_t g = goldenOf[static_cast<size_t>(picked[k])]; g >= 0) {
      const MinionCard& golden = cards[static_cast<size_t>(g)];
      m.Golden = GoldenStats{std::string(golden.id), golden.attack, golden.health};
    }
    out.push_back(std::move(m));
  }
  return out;
}

// "^(TB_BaconShop_HERO_|BG[0-9]+_HERO_|BGDUO_HERO_)"
bool hasHeroPrefix(std::string_view id) {
  if (id.starts_with("TB_BaconShop_HERO_") || id.starts_with("BGDUO_HERO_")) return true;
  if (!id.starts_with("BG")) return false;
  size_t i = 2;
  while (i < id.size() && id[i] >= '0' && id[i] <= '9') ++i;
  return i > 2 && id.substr(i).starts_with("_HERO_");
}

// Collects the archive from the cards in input order; sorted once at the end.
class ArchiveBuilder {
 public:
  void add(const Card& card) {
    if (card.str[kType] != "HERO") return;
    std::string_view id = card.str[kId];
    if (id == "TB_BaconShop_HERO_PH") return;
    // A skin is recognised before any "_G" is removed: real skins end in "_SKIN_G", and
    // stripping that "_G" first would turn them into bogus archive heroes.
    const size_t skinAt = id.find("_SKIN_");
    if (skinAt != std::string_view::npos && skinAt > 0) {
      if (!hasHeroPrefix(id)) return;
      const int64_t dbfId = card.num[kDbfId];
      if (dbfId > 0)
        archive_.SkinDbfs.insert_or_assign(std::to_string(dbfId), id.substr(0, skinAt));
      return;
    }
    if (id.ends_with("_G")) id.remove_suffix(2);
    if (!hasHeroPrefix(id)) return;
    // A golden copy whose ID lost its "_G" meets its base card here and is ignored.
    if (!taken_.insert(id).second) return;
    Hero h;
    h.ID = std::string(id);
    h.Name = std::string(card.str[kName]);
    h.DbfId = card.num[kDbfId];
    archive_.Heroes.push_back(std::move(h));
  }
  HeroArchive finish() &&;

 private:
  HeroArchive archive_;
  absl::flat_hash_set<std::string_view> taken_;
};

void sortByName(std::vector<Hero>& heroes) {
  std::sort(heroes.begin(), heroes.end(),
            [](const Hero& a, const Hero& b) { return a.Name < b.Name; });
}

HeroArchive ArchiveBuilder::finish() && {
  sortByName(archive_.Heroes);
  return std::move(archive_);
}

struct Walked {
  TrimmedPackage package;  // unvalidated, in input order
  HeroArchive archive;
  std::vector<Minion> boardMinions;
  std::vector<TribeGroup> boardTribes;
};

// The text with U+FFFD in place of every byte that does not belong to a valid sequence. Only
// string contents can hold such bytes in a list that is JSON otherwise, so the structure stays.
std::string repairUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  for (size_t i = 0; i < s.size();) {
    const size_t n = utf8SequenceAt(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

// One decode of the card list: classifies every card, resolves the golden and hero-power links,
// and (when asked) collects the hero archive and the board minions (these need wantPackage).
absl::StatusOr<Walked> walkCards(std::string_view bytes, bool wantPackage, bool wantArchive,
                                 bool wantBoard = false,
                                 std::span<const std::string> boardIDs = {}) {
  auto parseError = [](simdjson::error_code err) {
    return locales::localizedError("errParseCards",
                                   {{"err", std::string(simdjson::error_message(err))}});
  };
  // One bad byte in ten megabytes of card text must not cost the whole list: the parser checks
  // UTF-8 throughout, so a list that fails the check is parsed in a repaired copy.
  std::string repaired;
  if (!simdjson::validate_utf8(bytes.data(), bytes.size())) {
    repaired = repairUtf8(bytes);
    bytes = repaired;
  }
  // The bytes come without simdjson's padding, so the parser works on a padded copy of them.
  const simdjson::padded_string padded(bytes.data(), bytes.size());
  const char* end = padded.data() + padded.size();
  od::parser parser;
  od::document doc;
  if (auto err = parser.iterate(padded).get(doc)) return parseError(err);
  od::array cards;
  if (auto err = doc.get_array().get(cards)) return parseError(err);

  Walked out;
  ArchiveBuilder archive;
  absl::flat_hash_map<int64_t, LinkTarget> byDbfId;
  // Links are resolved after the walk: a golden or hero-power card may come after its owner,
  // and a later card with the same dbfId replaces an earlier one.
  std::vector<std::pair<size_t, int64_t>> goldenLinks;
  std::vector<std::pair<size_t, int64_t>> heroPowerLinks;
  BoardCards board;
  if (wantBoard) {
    // Room for the minion cards of a real list up front: growing by copies would touch twice
    // the memory, and the page faults alone cost the walk a few percent.
    board.cards.reserve(std::min<size_t>(bytes.size() / 512, size_t{1} << 16));
    board.words.reserve(std::min<size_t>(bytes.size() / 256, size_t{1} << 17));
  }
  Card card;
  for (auto element : cards) {
    od::object object;
    if (auto err = element.get_object().get(object)) return parseError(err);
    if (auto err = readCard(object, end, card)) return parseError(err);
    if (wantArchive) archive.add(card);
    if (!wantPackage) continue;
    const int32_t minion = wantBoard && card.str[kType] == "MINION" ? board.add(card) : -1;
    if (card.isNumber(kDbfId)) {
      byDbfId.insert_or_assign(card.num[kDbfId],
                               LinkTarget{card.str[kId], card.str[kName], card.str[kText],
                                          card.num[kAttack], card.num[kHealth], minion});
    }
    TrimmedPackage& p = out.package;
    if (card.flag[kIsPoolMinion]) {
      Minion m;
      m.ID = std::string(card.str[kId]);
      m.Name = std::string(card.str[kName]);
      m.Text = std::string(card.str[kText]);
      m.Attack = card.num[kAttack];
      m.Health = card.num[kHealth];
      m.Race = std::string(card.str[kRace]);
      setRaces(m, owned(card.races));
      m.TechLevel = card.num[kTechLevel];
      m.Mechanics = owned(card.mechanics);
      m.Elite = card.flag[kElite];
      m.DuosOnly = card.flag[kDuosExclusive];
      if (card.isNumber(kPremiumDbfId))
        goldenLinks.emplace_back(p.pool.size(), card.num[kPremiumDbfId]);
      p.pool.push_back(std::move(m));
    } else if (card.flag[kIsPoolSpell]) {
      Spell s;
      s.ID = std::string(card.str[kId]);
      s.Name = std::string(card.str[kName]);
      s.Text = std::string(card.str[kText]);
      s.TechLevel = card.num[kTechLevel];
      s.Mechanics = owned(card.mechanics);
      s.Races = owned(card.associatedRaces);
      s.DuosOnly = card.flag[kDuosExclusive];
      p.spells.push_back(std::move(s));
    } else if (card.flag[kBattlegroundsHero]) {
      Hero h;
      h.ID = std::string(card.str[kId]);
      h.Name = std::string(card.str[kName]);
      h.Text = std::string(card.str[kText]);
      h.Armor = card.num[kArmor];
      h.Health = card.num[kHealth];
      h.Races = owned(card.associatedRaces);
      h.DuosOnly = card.flag[kDuosExclusive];
      h.DbfId = card.num[kDbfId];
      if (card.isNumber(kHeroPowerDbfId)) {
        heroPowerLinks.emplace_back(p.heroes.size(), card.num[kHeroPowerDbfId]);
      }
      p.heroes.push_back(std::move(h));
    }
  }
  // Nothing may follow the array.
  if (doc.current_location().error() != simdjson::OUT_OF_BOUNDS) {
    return parseError(simdjson::TRAILING_CONTENT);
  }

  for (const auto& [index, dbfId] : goldenLinks) {
    auto it = byDbfId.find(dbfId);
    if (it == byDbfId.end()) continue;
    const LinkTarget& golden = it->second;
    out.package.pool[index].Golden =
        GoldenStats{std::string(golden.id), golden.attack, golden.health};
  }
  for (const auto& [index, dbfId] : heroPowerLinks) {
    auto it = byDbfId.find(dbfId);
    if (it == byDbfId.end()) continue;
    const LinkTarget& power = it->second;
    out.package.heroes[index].HeroPower =
        HeroPower{std::string(power.id), std::string(power.name), std::string(power.text)};
  }
  if (wantBoard) {
    const GoldenLinks links = linkGoldens(board, byDbfId);
    out.boardMinions = pickBoardMinions(board, links, boardIDs);
    out.boardTribes = pickBoardTribes(board, links);
  }
  out.archive = std::move(archive).finish();
  return out;
}

bool validTier(int64_t tier) { return tier >= 1 && tier <= 7; }

template <typename T>
void sortByTierThenName(std::vector<T>& records) {
  std::sort(records.begin(), records.end(), [](const T& a, const T& b) {
    if (a.TechLevel != b.TechLevel) return a.TechLevel < b.TechLevel;
    return a.Name < b.Name;  // std::string compares bytes as unsigned, like memcmp
  });
}

// Validation in its order (first failure wins), then the sort.
absl::StatusOr<TrimmedPackage> finishPackage(TrimmedPackage out, const TrimThresholds& thresholds) {
  auto count = [](size_t n) { return static_cast<int64_t>(n); };
  if (count(out.pool.size()) < thresholds.minMinions) {
    return locales::localizedError(
        "errPoolTooSmall", {{"count", count(out.pool.size())}, {"min", thresholds.minMinions}});
  }
  for (const Minion& m : out.pool) {
    if (m.ID.empty() || m.Name.empty() || !validTier(m.TechLevel)) {
      return locales::localizedError("errMinionIncomplete",
                                     {{"name", m.Name}, {"id", m.ID}, {"tier", m.TechLevel}});
    }
  }
  if (count(out.spells.size()) < thresholds.minSpells) {
    return locales::localizedError("errSpellPoolTooSmall", {{"count", count(out.spells.size())},
                                                            {"min", thresholds.minSpells}});
  }
  for (const Spell& s : out.spells) {
    if (s.ID.empty() || s.Name.empty() || !validTier(s.TechLevel)) {
      return locales::localizedError("errSpellIncomplete",
                                     {{"name", s.Name}, {"id", s.ID}, {"tier", s.TechLevel}});
    }
  }
  if (count(out.heroes.size()) < thresholds.minHeroes) {
    return locales::localizedError("errHeroPoolTooSmall", {{"count", count(out.heroes.size())},
                                                           {"min", thresholds.minHeroes}});
  }
  for (const Hero& h : out.heroes) {
    if (h.ID.empty() || h.Name.empty()) {
      return locales::localizedError("errHeroIncomplete", {{"name", h.Name}, {"id", h.ID}});
    }
  }

  sortByTierThenName(out.pool);
  sortByTierThenName(out.spells);
  sortByName(out.heroes);
  return out;
}

}  // namespace

absl::StatusOr<TrimmedPackage> trimPackage(std::string_view cardsJson,
                                           const TrimThresholds& thresholds) {
  absl::StatusOr<Walked> walked = walkCards(cardsJson, /*wantPackage=*/true, /*wantArchive=*/false);
  if (!walked.ok()) return walked.status();
  return finishPackage(std::move(walked->package), thresholds);
}

HeroArchive trimHeroArchive(std::string_view cardsJson) {
  absl::StatusOr<Walked> walked = walkCards(cardsJson, /*wantPackage=*/false, /*wantArchive=*/true);
  if (!walked.ok()) return {};
  return std::move(walked->archive);
}

absl::StatusOr<TrimmedCards> trimCards(std::string_view cardsJson, const TrimThresholds& thresholds,
                                       std::span<const std::string> boardIDs) {
  absl::StatusOr<Walked> walked = walkCards(cardsJson, /*wantPackage=*/true, /*wantArchive=*/true,
                                            /*wantBoard=*/true, boardIDs);
  if (!walked.ok()) return walked.status();
  absl::StatusOr<TrimmedPackage> package = finishPackage(std::move(walked->package), thresholds);
  if (!package.ok()) return package.status();
  return TrimmedCards{*std::move(package), std::move(walked->archive),
                      std::move(walked->boardMinions), std::move(walked->boardTribes)};
}

}  // namespace mirkle

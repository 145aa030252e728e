#include "compendium/card_text.h"

#include <array>
#include <utility>

#include "compendium/utf8.h"
#include "locales/catalog.h"

namespace mirkle {

namespace {

constexpr std::string_view kSeparator = " \u00B7 ";
constexpr std::string_view kStar = "\U0001F31F";

enum class Token { openBold, closeBold, openItalic, closeItalic, layout };

struct Markup {
  std::string_view text;
  Token kind;
};

// In the order they are tested at each position.
constexpr std::array<Markup, 5> kMarkup = {{
    {"<b>", Token::openBold},
    {"</b>", Token::closeBold},
    {"<i>", Token::openItalic},
    {"</i>", Token::closeItalic},
    {"[x]", Token::layout},
}};

// The separator depends on what is already written, so empty parts at the front leave no stray
// dot, while a later empty part still gets one.
std::string joinParts(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out.append(kSeparator);
    out += part;
  }
  return out;
}

}  // namespace

std::vector<StyledRun> cardTextSpans(std::string_view text) {
  std::vector<StyledRun> runs;
  StyledRun piece;
  // Ends the current piece and starts one with the given style.
  auto restart = [&](bool bold, bool italic) {
    if (!piece.text.empty()) runs.push_back(std::move(piece));
    piece = StyledRun{.text = {}, .bold = bold, .italic = italic};
  };
  size_t pos = 0;
  while (pos < text.size()) {
    const Markup* found = nullptr;
    if (text[pos] == '<' || text[pos] == '[') {
      for (const Markup& m : kMarkup) {
        if (text.substr(pos, m.text.size()) == m.text) {
          found = &m;
          break;
        }
      }
    }
    if (found == nullptr) {
      const size_t length = utf8SequenceLength(text, pos);
      piece.text.append(text.substr(pos, length));
      pos += length;
      continue;
    }
    switch (found->kind) {
      case Token::openBold:
        restart(true, false);
        break;
      case Token::openItalic:
        restart(false, true);
        break;
      case Token::closeBold:
      case Token::closeItalic:
        restart(false, false);
        break;
      case Token::layout:
        break;
    }
    pos += found->text.size();
  }
  if (!piece.text.empty()) runs.push_back(std::move(piece));
  return runs;
}

std::string detailSubtitle(const CardRef& card, std::string_view language) {
  std::vector<std::string> parts;
  if (card.hero != nullptr) {
    parts.push_back(locales::formatMessage(language, "armorLabel") + " " +
                    std::to_string(card.hero->Armor));
    parts.push_back(locales::formatMessage(language, "healthLabel") + " " +
                    std::to_string(card.hero->Health));
    for (const std::string& key : card.hero->Races) parts.push_back(raceByKey(key).label(language));
    return joinParts(parts);
  }
  // Minions of earlier seasons' boards may no longer have a tier.
  if (card.techLevel > 0) parts.push_back(std::to_string(card.techLevel) + std::string(kStar));
  if (card.minion != nullptr) {
    for (const RaceMeta& race : raceBadges(*card.minion)) parts.push_back(race.label(language));
  } else if (card.spell != nullptr) {
    for (const std::string& key : card.spell->Races) {
      parts.push_back(raceByKey(key).label(language));
    }
  }
  return joinParts(parts);
}

std::vector<std::string> mechanicLabelList(std::span<const std::string> mechanics,
                                           std::string_view language) {
  std::vector<std::string> labels;
  for (const std::string& key : mechanics) {
    const MechanicMeta* entry = findMechanic(key);
    if (entry == nullptr) continue;
    std::string label = entry->label(language);
    if (!label.empty()) labels.push_back(std::move(label));
  }
  return labels;
}

Rgba badgeText(bool darkTheme, std::string_view light, std::string_view dark) {
  return parseHexColor(darkTheme ? dark : light).value_or(kNeutralRaceColor);
}

}  // namespace mirkle

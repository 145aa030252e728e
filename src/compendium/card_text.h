#pragma once

// Card text as the card database writes it (inline <b>, <i> and the [x] layout marker) turned
// into styled runs, and the short lines the card detail shows under a card's name.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compendium/domain.h"
#include "compendium/filtering.h"

namespace mirkle {

// One run of a card text paragraph; the runs are drawn one after the other.
struct StyledRun {
  std::string text{};
  bool bold = false;
  bool italic = false;

  static constexpr int kRegularWeight = 400;
  static constexpr int kBoldWeight = 600;
  int weight() const { return bold ? kBoldWeight : kRegularWeight; }

  bool operator==(const StyledRun&) const = default;
};

// Splits `text` at the tokens "<b>", "</b>", "<i>", "</i>" (exact bytes): an opening tag starts
// a run with only its own style, any closing tag returns to plain text; "[x]" is dropped
// wherever it stands. Everything else passes through unchanged, whole UTF-8 sequences at a time
// (a malformed byte counts as one character). Runs are never empty.
std::vector<StyledRun> cardTextSpans(std::string_view text);

// The subtitle of the card detail, parts joined by " · ": for a hero "Armor 5 · Health 30"
// then its tribes; otherwise "<tier>🌟" then the minion's tribe badges or the spell's tribes.
std::string detailSubtitle(const CardRef& card, std::string_view language);

// The labels of the keywords of `mechanics` that mechanicTable knows, in the card's order.
std::vector<std::string> mechanicLabelList(std::span<const std::string> mechanics,
                                           std::string_view language);

// The colour text ("#rrggbb", opaque) for the current theme: `dark` when `darkTheme`, else
// `light`. Both are constants of the callers; a malformed one gives the neutral grey.
Rgba badgeText(bool darkTheme, std::string_view light, std::string_view dark);

}  // namespace mirkle

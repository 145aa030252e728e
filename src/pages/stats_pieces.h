#pragma once

// Pieces the stats page and the hero history dialog share: the panel frame, the hero tile, the
// place badge, tribe chips, the mode column, the pager and a match's final board.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/tavern_theme.h"
#include "pages/card_frame.h"
#include "stats/stats.h"
#include "ui/fonts.h"
#include "ui/theme.h"

namespace mirkle {

// The first character of a name (one UTF-8 sequence), or "?" for an empty one.
std::string initialOf(const std::string& name);

// The panel frame: surface, border and shadow around a header (section bar, serif title, and
// the subtitle at the right when there is one) and what `body` draws; at least `minHeight` high.
void statsPanel(const char* id, const std::string& title, const std::string& subtitle,
                const std::function<void()>& body, float minHeight = 0);

// The hero's tile, `size` square: the portrait when the bitmap store has it (asked for here),
// else the hero's gradient with the name's first character.
void statHeroFace(App& a, float size, const HeroStat& hero);

// A comp's or a tribe's face, `size` square: the comp's icon card when the bitmap store has its
// art (asked for here), else a gradient with the name's first character; a tribe's dot on its
// colour.
void statBoardFace(App& a, float size, HistoryKind kind, const BoardStat& row);

// What a table's name cell opens: the match history of a hero, a comp or a tribe.
struct HistoryTarget {
  HistoryKind kind = HistoryKind::Hero;
  const std::string& key;
  const std::string& name;
  std::string tooltip;
};

// A table's name cell, `rowHeight` high: the face `face` draws at the cursor (`faceSize` square)
// and the name. Hovering shades it and turns the name gold; a click opens the target's history.
// Registers as "<hero|comp|tribe>-history-<key>".
void historyNameCell(App& a, const HistoryTarget& target, float rowHeight, float faceSize,
                     const std::function<void()>& face);

// A rounded square badge with the place in the place's colours.
void placeBadge(int place, float size, ui::FontRole font, float radius);

// Tribe chips on `background`, wrapping at the region's edge; and the height they take in a
// region `width` wide.
void tribeChips(const std::vector<std::string>& tribes, ui::Color background);
float tribeChipsHeight(const std::vector<std::string>& tribes, float width);

// The mode's label in the interface language.
std::string matchModeLabel(MatchMode mode);

// The fixed width of the mode column: the widest mode label at size 11, plus 2.
float matchModeColWidth();

// Previous, "Page x of y", Next at the end of the row; returns the page clicked to. Nothing is
// drawn with a single page. Buttons register as "button:<label>#<id>".
std::optional<int> pager(const char* id, int page, int pages);

// A match as a row across the region: place badge, (with `withHero`) the hero's tile and name,
// tribe chips, mode and time; hovering shades it, and a click or Enter toggles its final board
// below it. `compact` is the history dialog's smaller form. Registers as
// "match:<time>:<hero id>".
void matchRow(App& a, const RecentMatch& match, bool withHero, bool compact);

// Between the final board's title and its thumbnails.
inline constexpr float kBoardTitleGap = 6;

// A match's final board: one framed thumbnail per minion in board order, golden ones marked,
// each with the card's detail on hover; a minion missing from the package shows its id.
void finalBoard(App& a, const RecentMatch& match);
// The height `finalBoard` takes in a region `width` wide.
float finalBoardHeight(const RecentMatch& match, float width);

// Toggles the final board of `match` when the row was clicked or, focused, took Enter or Space;
// Escape closes it. Keys count only where the keyboard is (`keyboard`): a row behind the
// history dialog keeps its board.
void toggleFinalBoard(App& a, const RecentMatch& match, bool clicked, bool focused, bool keyboard);

}  // namespace mirkle

/*
 * Loads the card lists, changes the filter and keeps the compendium's derived lists current.
 * cardsVersion links them: refreshPool raises it, and updateCompendiumLists compares it with the
 * version it last used.
 */
#include "app/pool_ops.h"

#include "app/settings_ops.h"
#include "data/data_service.h"

namespace mirkle {

namespace {

void storeFilters(app& a, filterState next) {
  a.filters = std::move(next);
  a.settings.Filters = a.filters.persisted();
  save(a);
}

}  // namespace

void refreshPool(app& a) {
  a.cards = cardLists{};
  // Raised even without a data service, so a grid built from the old cards is made again from the
  // emptied lists.
  ++a.cardsVersion;
  if (a.data == nullptr) return;
  a.cards = makeCardLists(a.data->ReadPool(), a.data->ReadSpells(), a.data->ReadHeroes(),
                          a.data->ReadHeroArchive());
  // Sanitizing works on a copy, and the settings are saved only when it reports a change.
  filterState filters = a.filters;
  if (sanitizeFilters(filters, a.cards.pool)) storeFilters(a, std::move(filters));
  if (a.addGlyphs) a.addGlyphs(cardDataCodePoints(a.cards));
}

void setFilters(app& a, const std::string& view, const std::string& mode, int tier,
                const std::string& race, const std::string& mechanic) {
  storeFilters(
      a, filterState{.view = view, .mode = mode, .tier = tier, .race = race, .mechanic = mechanic});
}

void resetFilters(app& a) {
  filterState reset = resetFilterState(a.filters);
  setFilters(a, reset.view, reset.mode, reset.tier, reset.race, reset.mechanic);
  a.search.clear();
}

void updateCompendiumLists(app& a, int cols) {
  compendiumState& c = a.compendium;
  if (c.cardsVersion == a.cardsVersion && c.filters == a.filters && c.search == a.search &&
      c.cols == cols) {
    return;
  }
  c.cardsVersion = a.cardsVersion;
  c.filters = a.filters;
  c.search = a.search;
  c.cols = cols;
  // The rows are built from the filtered cards, so filteredCards has to run first.
  filteredCards(a.cards, a.filters, a.search, c.cards);
  c.rows = a.filters.view == "heroes" ? heroGridRows(c.cards, cols) : cardGridRows(c.cards, cols);
}

}  // namespace mirkle

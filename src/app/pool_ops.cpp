#include "app/pool_ops.h"

#include "app/settings_ops.h"
#include "data/data_service.h"

namespace mirkle {

namespace {

void storeFilters(App& a, FilterState next) {
  a.compendiumPage.filter = std::move(next);
  a.settings.Filters = a.compendiumPage.filter.persisted();
  save(a);
}

}  // namespace

void refreshPool(App& a) {
  if (a.data == nullptr) {
    a.cards = CardLists{};
    ++a.cardsVersion;
    return;
  }
  installPool(a, makeCardLists(a.data->readPool(), a.data->readSpells(), a.data->readHeroes(),
                               a.data->readHeroArchive(), a.data->readBoardMinions(),
                               a.data->readBoardTribes()));
}

void installPool(App& a, CardLists cards) {
  a.cards = std::move(cards);
  ++a.cardsVersion;
  FilterState filter = a.compendiumPage.filter;
  if (sanitizeFilters(filter, a.cards.pool)) storeFilters(a, std::move(filter));
  a.host->addGlyphs(cardDataCodePoints(a.cards));
}

void setFilters(App& a, const std::string& view, const std::string& mode, int tier,
                const std::string& race, const std::string& mechanic) {
  storeFilters(
      a, FilterState{.view = view, .mode = mode, .tier = tier, .race = race, .mechanic = mechanic});
}

void resetFilters(App& a) {
  FilterState reset = resetFilterState(a.compendiumPage.filter);
  setFilters(a, reset.view, reset.mode, reset.tier, reset.race, reset.mechanic);
  a.compendiumPage.search.clear();
}

const CompendiumLists& compendiumLists(App& a, int cols) {
  CompendiumPageState& c = a.compendiumPage;
  // A filter change rebuilds the lists in place: their buffers are kept.
  return c.lists.get({a.cardsVersion, c.filter, c.search, cols}, [&](CompendiumLists& lists) {
    filteredCards(a.cards, c.filter, c.search, lists.cards);
    lists.rows = c.filter.view == "heroes" ? heroGridRows(lists.cards, cols)
                                           : cardGridRows(lists.cards, cols);
  });
}

}  // namespace mirkle

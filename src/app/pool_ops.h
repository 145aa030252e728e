#pragma once

// The compendium's operations on the application: loading the card package into `App` and
// changing the filter, which is saved on every change.

#include <string>

#include "app/app.h"

namespace mirkle {

// Reads the package through the data service into `app.cards` (each failed read keeps its
// error), clears tribe and keyword filters the new pool no longer offers, and makes the card
// names drawable.
void refreshPool(App& a);
// The same for card lists already read (at start-up, off the UI thread).
void installPool(App& a, CardLists cards);

// Stores the filter and saves it.
void setFilters(App& a, const std::string& view, const std::string& mode, int tier,
                const std::string& race, const std::string& mechanic);

// Clears tier, tribe, keyword and the search; keeps view and mode.
void resetFilters(App& a);

// The compendium's cards and grid rows for a grid of `cols` columns, made again only when the
// pool, the filter, the search or `cols` changed.
const CompendiumLists& compendiumLists(App& a, int cols);

}  // namespace mirkle

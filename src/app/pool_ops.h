#pragma once

// The compendium's operations on the application: loading the card package into `app` and
// changing the filter, which is saved on every change.

#include <string>

#include "app/app.h"

namespace mirkle {

// Reads the package through the data service into `app.cards` (each failed read keeps its
// error), clears tribe and keyword filters the new pool no longer offers, and makes the card
// names drawable.
void refreshPool(app& a);

// Stores the filter and saves it.
void setFilters(app& a, const std::string& view, const std::string& mode, int tier,
                const std::string& race, const std::string& mechanic);

// Clears tier, tribe, keyword and the search; keeps view and mode.
void resetFilters(app& a);

// Brings `a.compendium` up to date for a grid of `cols` columns: the filtered cards and the
// grid rows are made again only when the pool, the filter, the search or `cols` changed.
void updateCompendiumLists(app& a, int cols);

}  // namespace mirkle

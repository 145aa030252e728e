#pragma once

#include "app/app.h"

namespace mirkle {

// The comps page: the catalogue's comps by tier, each with its core minions from the package,
// under a toolbar of tier, tag, difficulty and search; the state cards of the compendium while
// there is no package.
void compsPage(App& a);

}  // namespace mirkle

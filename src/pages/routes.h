#pragma once

#include <array>
#include <string>
#include <string_view>

#include "ui/icons.h"

namespace mirkle {

struct Route {
  std::string_view path;
  std::string (*label)();
  ui::Icon icon;
};

// The five pages in sidebar order.
const std::array<Route, 5>& routeTable();

// The label of the route whose path equals `path`, else the first route's.
std::string pageTitle(std::string_view path);

}  // namespace mirkle

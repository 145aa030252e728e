#pragma once

#include <array>
#include <string>
#include <string_view>

#include "app/app.h"
#include "ui/icons.h"

namespace mirkle {

struct Route {
  std::string_view path;
  std::string (*label)();
  ui::Icon icon;
  void (*draw)(App&);  // null while the page is not built: its area stays empty
};

// The five pages in sidebar order.
const std::array<Route, 5>& routeTable();

// The route whose path equals `path`, else the first route.
const Route& routeFor(std::string_view path);

// The label of the route whose path equals `path`, else the first route's.
std::string pageTitle(std::string_view path);

}  // namespace mirkle

// Every page with the card data of all three languages and a year of matches, at the first
// window size and the smallest, in each theme and language: each look is drawn with every
// character it needs, and a screenshot of it is kept for a person to look at.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "absl/strings/str_cat.h"
#include "app/settings_ops.h"
#include "app/stats_ops.h"
#include "hosts.h"
#include "support/match_year.h"
#include "window_test.h"

namespace mirkle {
namespace {

using test_support::Hosts;

class PagesE2ETest : public test_support::WindowTest {};

TEST_F(PagesE2ETest, EveryPageInEveryLookAtTwoSizes) {
  Hosts hosts(true);
  start(hosts.base());
  downloadPackage();
  // Each language's package, so that no look shows a download under way.
  for (const char* language : {"zh-Hans", "ja", "en"}) {
    const uint64_t before = state().cardsVersion;
    setLanguage(state(), language);
    if (std::string(language) == "en") break;
    ASSERT_TRUE(turnUntil([&] {
      return state().cardsVersion >= before + 2 && state().dataPage.package.status.State == "ready";
    })) << language;
  }
  settle();
  App& a = state();
  a.importedMatches = test_support::matchYear(a.cards.heroes, a.cards.pool, absl::Now());
  refreshStats(a);
  ASSERT_TRUE(a.statsPage.snapshot.has_value());

  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1000, 618}, {640, 400}}) {
    SDL_SetWindowSize(desktop().window().sdl(), w, h);
    SDL_SetWindowPosition(desktop().window().sdl(), 0, 0);
    for (const char* page : {"compendium", "comps", "stats", "data", "settings"}) {
      click(absl::StrCat("nav:/", page));
      for (const char* theme : {"light", "dark"}) {
        setTheme(a, theme);
        for (const char* language : {"en", "zh-Hans", "ja"}) {
          setLanguage(a, language);
          settle();
          const std::string name =
              absl::StrCat("page_", page, "_", w, "x", h, "_", theme, "_", language);
          EXPECT_EQ(replacementGlyphsDrawn(), 0) << name;
          screenshot(name);
        }
      }
      setTheme(a, "light");
      setLanguage(a, "en");
    }
  }
}

}  // namespace
}  // namespace mirkle

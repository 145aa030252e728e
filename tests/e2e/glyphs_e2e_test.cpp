// The glyphs of what a frame shows are in the font atlas when it is drawn: the very first frame
// in Chinese over a package of Chinese card names, and the first frame after each change of the
// interface language, which brings that language's texts and no other's before.

#include <fstream>

#include <gtest/gtest.h>

#include "app/startup.h"
#include "locales/catalog.h"
#include "pages/views.h"
#include "support/card_list.h"
#include "support/write_package.h"
#include "window_test.h"

namespace mirkle {
namespace {

namespace fs = std::filesystem;

using GlyphsE2ETest = test_support::WindowTest;

bool drawable(char32_t c) {
  const ImFont* body = ImGui::GetIO().Fonts->Fonts[0];
  return body->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
}

TEST_F(GlyphsE2ETest, TheFirstChineseFrameHasEveryCharacterItShows) {
  std::ofstream(settingsPath()) << R"({"language": "zh-Hans"})";
  nlohmann::json cards = test_support::cardList(120, 20, 30);
  for (nlohmann::json& card : cards) card["name"] = "鱼人" + card["name"].get<std::string>();
  fs::create_directories(root_ / "config/mirkle/data");
  const absl::Status written =
      test_support::writePackage(root_ / "config/mirkle/data", "zhCN", cards.dump());
  ASSERT_TRUE(written.ok()) << written;

  auto m = Mirkle::start(mirkleViews(), {.cardDatabase = "http://127.0.0.1:9",
                                         .art = "http://127.0.0.1:9",
                                         .updateCheckAfter = absl::Hours(24),
                                         .prefetchAfter = absl::Hours(24)});
  ASSERT_TRUE(m.ok()) << m.status();
  m_ = std::move(*m);
  for (int i = 0; i < 100 && desktop().framesDrawn() == 0; ++i)
    desktop().turn(absl::Milliseconds(10));
  ASSERT_EQ(desktop().framesDrawn(), 1);
  EXPECT_EQ(locales::currentLanguage(), "zh-Hans");
  EXPECT_EQ(replacementGlyphsDrawn(), 0) << "a character missing from the first frame";
  EXPECT_TRUE(drawable(U'鱼')) << "the card names are in";
  EXPECT_FALSE(drawable(U'の')) << "Japanese joins when it is shown, not before";
  EXPECT_TRUE(fs::exists(root_ / "cache/mirkle/fonts/atlas-zh-Hans.bin"))
      << "the sheet is kept for the next start";
}

TEST_F(GlyphsE2ETest, ALanguageChangeShowsTheNewLanguageAtOnce) {
  start();
  click("nav:/settings");
  ASSERT_EQ(locales::currentLanguage(), "en");
  for (const auto& [segment, language, own] :
       {std::tuple{"segment:##language:3", "ja", U'の'},
        std::tuple{"segment:##language:2", "zh-Hans", U'设'}}) {
    click(segment, /*settleAfter=*/false);
    // Every frame from the change on: the first in the new language already has its glyphs.
    bool shown = false;
    for (int i = 0; i < 200 && !shown; ++i) {
      if (!desktop().turn(absl::Milliseconds(10))) continue;
      shown = locales::currentLanguage() == language;
      EXPECT_EQ(replacementGlyphsDrawn(), 0) << "frame " << i << " towards " << language;
    }
    ASSERT_TRUE(shown) << language;
    EXPECT_TRUE(drawable(own)) << language;
    settle();
  }
}

}  // namespace
}  // namespace mirkle

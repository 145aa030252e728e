#include "platform/font_atlas.h"

#include <gtest/gtest.h>

#include "locales/catalog.h"

namespace mirkle::platform {
namespace {

const std::vector<FontEntrySpec> kEntries = {{13, FontStyle::Sans},
                                             {13, FontStyle::SansBold},
                                             {15, FontStyle::SerifTitle},
                                             {12, FontStyle::Mono}};

// Every catalogue character must have a real glyph in every face, in both CJK variants:
// a missing one would be drawn as "?".
TEST(FontAtlasTest, EveryCatalogueCharacterHasAGlyphInEveryEntry) {
  for (const char* language : {"zh-Hans", "ja", "en"}) {
    absl::StatusOr<FontSet> set = resolveFontSet(language);
    ASSERT_TRUE(set.ok()) << set.status();
    FontAtlas fonts(kEntries);
    fonts.setFontSet(*set);
    fonts.addCodePoints(locales::catalogueCodePoints());
    ImFontAtlas atlas;
    absl::StatusOr<std::vector<ImFont*>> built = fonts.build(&atlas, 1.0f);
    ASSERT_TRUE(built.ok()) << built.status();
    ASSERT_EQ(built->size(), kEntries.size());
    for (size_t e = 0; e < built->size(); ++e) {
      int missing = 0;
      for (char32_t c : locales::catalogueCodePoints()) {
        if (c < 0x21 || c > 0xFFFF || (c >= 0x200B && c <= 0x200F)) continue;  // zero-width
        if (!(*built)[e]->FindGlyphNoFallback(static_cast<ImWchar>(c))) {
          ADD_FAILURE() << language << " entry " << e << " lacks U+" << std::hex
                        << static_cast<uint32_t>(c);
          if (++missing > 5) break;
        }
      }
    }
    fonts.release(&atlas);
  }
}

TEST(FontAtlasTest, OnlyNewCharactersAskForARebuild) {
  absl::StatusOr<FontSet> set = resolveFontSet("en");
  ASSERT_TRUE(set.ok()) << set.status();
  FontAtlas fonts(kEntries);
  fonts.setFontSet(*set);
  EXPECT_TRUE(fonts.needsRebuild(1.0f));
  ImFontAtlas atlas;
  ASSERT_TRUE(fonts.build(&atlas, 1.0f).ok());
  EXPECT_FALSE(fonts.needsRebuild(1.0f));
  EXPECT_TRUE(fonts.needsRebuild(2.0f)) << "a new display scale rasterises again";

  fonts.addText("plain ASCII is there from the start");
  EXPECT_FALSE(fonts.needsRebuild(1.0f));
  size_t before = fonts.codePointCount();
  fonts.addText("\xff\xfe broken \xe4\xb8");  // invalid and cut-off sequences add nothing
  EXPECT_EQ(fonts.codePointCount(), before);
  EXPECT_FALSE(fonts.needsRebuild(1.0f));

  fonts.addText("李哲#31210");  // a player name with characters the atlas lacks
  EXPECT_EQ(fonts.codePointCount(), before + 2);
  EXPECT_TRUE(fonts.needsRebuild(1.0f));
  absl::StatusOr<std::vector<ImFont*>> built = fonts.build(&atlas, 1.0f);
  ASSERT_TRUE(built.ok());
  EXPECT_NE((*built)[0]->FindGlyphNoFallback(0x674E), nullptr);  // 李
  fonts.release(&atlas);
}

// Players' names come in any script: whatever an installed font has is drawn, in every entry,
// whichever language picks the CJK shapes.
TEST(FontAtlasTest, NamesInAnyScriptGetRealGlyphs) {
  const std::string names = "袁少#5900 막강한바지 สมชาย علي Δημήτρης Ёжик नमस्ते שלום";
  const std::u32string_view letters = U"袁少막강한바지สมชายعليΔημήτρηςЁжикनमस्तेשלום";
  for (const char* language : {"zh-Hans", "ja"}) {
    absl::StatusOr<FontSet> set = resolveFontSet(language);
    ASSERT_TRUE(set.ok()) << set.status();
    FontAtlas fonts(kEntries);
    fonts.setFontSet(*set);
    fonts.addText(names);
    ImFontAtlas atlas;
    absl::StatusOr<std::vector<ImFont*>> built = fonts.build(&atlas, 1.0f);
    ASSERT_TRUE(built.ok()) << built.status();
    for (size_t e = 0; e < built->size(); ++e) {
      for (char32_t c : letters) {
        EXPECT_NE((*built)[e]->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
            << language << " entry " << e << " lacks U+" << std::hex << static_cast<int>(c);
      }
    }
    fonts.release(&atlas);
  }
}

}  // namespace
}  // namespace mirkle::platform

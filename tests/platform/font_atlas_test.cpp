#include "platform/font_atlas.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <imgui_freetype.h>

#include "locales/catalog.h"
#include "platform/atomic_file.h"

namespace mirkle::platform {
namespace {

// The body text entries used by most tests. Their number matters: a new character is rendered once
// for each of them.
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
    fonts.addCodePoints(locales::catalogueCodePoints(language));
    ImFontAtlas atlas;
    absl::StatusOr<std::vector<ImFont*>> built = fonts.build(&atlas, 1.0f);
    ASSERT_TRUE(built.ok()) << built.status();
    ASSERT_EQ(built->size(), kEntries.size());
    for (size_t e = 0; e < built->size(); ++e) {
      int missing = 0;
      for (char32_t c : locales::catalogueCodePoints(language)) {
        if (c < 0x21 || c > 0xFFFF || (c >= 0x200B && c <= 0x200F)) continue;  // zero-width
        if (!(*built)[e]->FindGlyphNoFallback(static_cast<ImWchar>(c))) {
          ADD_FAILURE() << language << " entry " << e << " lacks U+" << std::hex
                        << static_cast<uint32_t>(c);
          if (++missing > 5) break;
        }
      }
    }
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
  }
}

// Glyphs kept between builds are drawn as ImGui's own FreeType builder draws them: the same
// place, advance and pixels, through merged faces, synthetic bold and slant.
TEST(FontAtlasTest, GlyphsLookAndSitAsImGuiDrawsThem) {
  absl::StatusOr<FontSet> set = resolveFontSet("zh-Hans");
  ASSERT_TRUE(set.ok()) << set.status();
  const std::vector<FontEntrySpec> entries = {
      {13, FontStyle::Sans}, {15, FontStyle::SansBold}, {13, FontStyle::SansItalic}};
  const std::u32string_view sample = U"Ag{}王袁少막강#5900?…·—";
  FontAtlas fonts(entries);
  fonts.setFontSet(*set);
  std::vector<char32_t> points(sample.begin(), sample.end());
  fonts.addCodePoints(points);
  ImFontAtlas ours;
  absl::StatusOr<std::vector<ImFont*>> built = fonts.build(&ours, 1.5f);
  ASSERT_TRUE(built.ok()) << built.status();

  // The reference: ImGui renders every glyph itself from the same faces.
  std::vector<ImWchar> ranges;
  for (char32_t c : sample) ranges.insert(ranges.end(), {ImWchar(c), ImWchar(c)});
  ranges.push_back(0);
  ImFontAtlas ref;
  ref.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  ref.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  struct Layer {
    const FontFace* face;
    unsigned flags;
  };
  const std::vector<std::vector<Layer>> layers = {{{&set->latin, 0}, {&set->cjk, 0}},
                                                  {{&set->latinBold, 0}, {&set->cjkBold, 0}},
                                                  {{&set->latin, ImGuiFreeTypeBuilderFlags_Oblique},
                                                   {&set->cjk, ImGuiFreeTypeBuilderFlags_Oblique}}};
  std::vector<ImFont*> refFonts;
  for (size_t e = 0; e < entries.size(); ++e) {
    for (size_t l = 0; l < layers[e].size(); ++l) {
      ImFontConfig cfg;
      cfg.FontNo = layers[e][l].face->index;
      cfg.MergeMode = l > 0;
      cfg.PixelSnapH = true;
      cfg.OversampleH = cfg.OversampleV = 1;
      cfg.FontBuilderFlags = layers[e][l].flags;
      ref.AddFontFromFileTTF(layers[e][l].face->file.c_str(), entries[e].size * 1.5f, &cfg,
                             ranges.data());
    }
    refFonts.push_back(ref.Fonts.back());
  }
  ASSERT_TRUE(ref.Build());

  for (size_t e = 0; e < entries.size(); ++e) {
    const ImFont* a = (*built)[e];
    const ImFont* b = refFonts[e];
    EXPECT_EQ(a->Ascent, b->Ascent);
    EXPECT_EQ(a->Descent, b->Descent);
    for (char32_t c : sample) {
      const ImFontGlyph* ga = a->FindGlyphNoFallback(static_cast<ImWchar>(c));
      const ImFontGlyph* gb = b->FindGlyphNoFallback(static_cast<ImWchar>(c));
      ASSERT_TRUE(ga != nullptr && gb != nullptr) << "entry " << e << " U+" << std::hex << int(c);
      SCOPED_TRACE(testing::Message() << "entry " << e << " U+" << std::hex << int(c));
      EXPECT_EQ(ga->X0, gb->X0);
      EXPECT_EQ(ga->Y0, gb->Y0);
      EXPECT_EQ(ga->AdvanceX, gb->AdvanceX);
      const int w = int(std::lround((gb->U1 - gb->U0) * float(ref.TexWidth)));
      const int h = int(std::lround((gb->V1 - gb->V0) * float(ref.TexHeight)));
      EXPECT_EQ(ga->X1 - ga->X0, float(w));
      EXPECT_EQ(ga->Y1 - ga->Y0, float(h));
      const int ax = int(std::lround(ga->U0 * float(ours.TexWidth)));
      const int ay = int(std::lround(ga->V0 * float(ours.TexHeight)));
      const int bx = int(std::lround(gb->U0 * float(ref.TexWidth)));
      const int by = int(std::lround(gb->V0 * float(ref.TexHeight)));
      int differ = 0;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const int pa = fonts.sheet().pixels[size_t((ay + y) * ours.TexWidth + ax + x)];
          const int pb = ref.TexPixelsAlpha8[(by + y) * ref.TexWidth + bx + x];
          differ += pa != pb ? 1 : 0;
        }
      }
      EXPECT_EQ(differ, 0) << "pixels differ";
    }
  }
}

// An entry of large initials holds ASCII and the initials added, not every character.
TEST(FontAtlasTest, InitialsEntriesHoldOnlyInitials) {
  absl::StatusOr<FontSet> set = resolveFontSet("zh-Hans");
  ASSERT_TRUE(set.ok()) << set.status();
  FontAtlas fonts({{13, FontStyle::Sans},
                   {28, FontStyle::SansBold, FontCoverage::Initials},
                   {28, FontStyle::MonoBold, FontCoverage::Ascii}});
  fonts.setFontSet(*set);
  fonts.addText("袁少#5900");
  fonts.addInitials({U'막'});
  ImFontAtlas atlas;
  absl::StatusOr<std::vector<ImFont*>> built = fonts.build(&atlas, 1.0f);
  ASSERT_TRUE(built.ok()) << built.status();
  const ImFont* body = (*built)[0];
  const ImFont* initials = (*built)[1];
  const ImFont* figures = (*built)[2];
  EXPECT_NE(body->FindGlyphNoFallback(U'袁'), nullptr);
  EXPECT_NE(body->FindGlyphNoFallback(U'막'), nullptr) << "an initial is text too";
  EXPECT_NE(initials->FindGlyphNoFallback(U'막'), nullptr);
  EXPECT_NE(initials->FindGlyphNoFallback(U'L'), nullptr);
  EXPECT_EQ(initials->FindGlyphNoFallback(U'袁'), nullptr);
  EXPECT_EQ(figures->FindGlyphNoFallback(U'막'), nullptr);
  EXPECT_NE(figures->FindGlyphNoFallback(U'7'), nullptr);
}

// A rebuild for a few new characters renders those and nothing it rendered before.
TEST(FontAtlasTest, ARebuildRendersOnlyNewGlyphs) {
  absl::StatusOr<FontSet> set = resolveFontSet("zh-Hans");
  ASSERT_TRUE(set.ok()) << set.status();
  FontAtlas fonts(kEntries);
  fonts.setFontSet(*set);
  fonts.addCodePoints(locales::catalogueCodePoints("zh-Hans"));
  ImFontAtlas atlas;
  ASSERT_TRUE(fonts.build(&atlas, 1.0f).ok());
  const int64_t first = fonts.glyphsRendered();
  ASSERT_TRUE(fonts.build(&atlas, 1.0f).ok());
  EXPECT_EQ(fonts.glyphsRendered(), first) << "nothing new, nothing rendered";
  const size_t known = fonts.codePointCount();
  fonts.addText("袁鑫#5900");
  ASSERT_EQ(fonts.codePointCount(), known + 2) << "two characters the catalogues lack";
  ASSERT_TRUE(fonts.build(&atlas, 1.0f).ok());
  EXPECT_EQ(fonts.glyphsRendered(), first + 2 * int64_t(kEntries.size()));
  EXPECT_NE(atlas.Fonts[0]->FindGlyphNoFallback(0x8881), nullptr);  // 袁
}

}  // namespace
}  // namespace mirkle::platform

namespace mirkle::platform {
namespace {

namespace fs = std::filesystem;

// The sheet kept in the cache file: a start with the same fonts and characters renders nothing,
// one with a character more renders that one, and a damaged or foreign file is never used but
// made again.
class FontAtlasCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("atlas_cache_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    absl::StatusOr<FontSet> set = resolveFontSet("zh-Hans");
    ASSERT_TRUE(set.ok()) << set.status();
    set_ = *set;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // An atlas of `text` kept in the test's cache file, built once; null when the build failed.
  std::unique_ptr<FontAtlas> built(const std::string& text,
                                   const std::vector<FontEntrySpec>& entries = kEntries,
                                   float scale = 1) {
    auto fonts = std::make_unique<FontAtlas>(entries);
    fonts->setFontSet(set_);
    fonts->setCacheFile(file());
    fonts->addText(text);
    absl::StatusOr<std::vector<ImFont*>> made = fonts->build(&imgui_, scale);
    EXPECT_TRUE(made.ok()) << made.status();
    return made.ok() ? std::move(fonts) : nullptr;
  }
  fs::path file() const { return dir_ / "atlas.bin"; }
  bool draws(char32_t c) const {
    return imgui_.Fonts.Size > 0 &&
           imgui_.Fonts[0]->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
  }

  fs::path dir_;
  FontSet set_;
  ImFontAtlas imgui_;
};

TEST_F(FontAtlasCacheTest, TheNextStartTakesTheSheetFromDisk) {
  std::unique_ptr<FontAtlas> first = built("图鉴 李哲");
  ASSERT_TRUE(first);
  EXPECT_GT(first->glyphsRendered(), 0);
  ASSERT_TRUE(fs::exists(file()));

  std::unique_ptr<FontAtlas> again = built("图鉴 李哲");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->glyphsRendered(), 0) << "every glyph came from the cache";
  EXPECT_TRUE(draws(U'李'));
  EXPECT_EQ(again->sheet().pixels, first->sheet().pixels);

  std::unique_ptr<FontAtlas> more = built("图鉴 李哲袁");
  ASSERT_TRUE(more);
  EXPECT_EQ(more->glyphsRendered(), static_cast<int64_t>(kEntries.size()))
      << "only the new character, once an entry";
  EXPECT_TRUE(draws(U'袁'));
  EXPECT_TRUE(draws(U'李'));
}

// Each scale keeps its own sheet: going back to a size renders nothing, and only the sheets of
// the last few other sizes stay on disk.
TEST_F(FontAtlasCacheTest, EachScaleKeepsItsOwnSheet) {
  ASSERT_TRUE(built("图鉴", kEntries, 1));
  std::unique_ptr<FontAtlas> twice = built("图鉴", kEntries, 2);
  ASSERT_TRUE(twice);
  EXPECT_GT(twice->glyphsRendered(), 0) << "a sheet of another scale is not taken";
  EXPECT_TRUE(fs::exists(dir_ / "atlas@2.00x.bin"));
  EXPECT_EQ(built("图鉴", kEntries, 1)->glyphsRendered(), 0);
  std::unique_ptr<FontAtlas> again = built("图鉴", kEntries, 2);
  EXPECT_EQ(again->glyphsRendered(), 0);
  EXPECT_EQ(again->sheet().scale, 2);

  for (float scale : {1.1f, 1.2f, 1.3f, 1.4f}) ASSERT_TRUE(built("图鉴", kEntries, scale));
  int sheets = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) sheets += entry.is_regular_file();
  EXPECT_EQ(sheets, 4) << "scale 1's and the three used last";
  EXPECT_TRUE(fs::exists(file()));
  EXPECT_FALSE(fs::exists(dir_ / "atlas@2.00x.bin"));
}

TEST_F(FontAtlasCacheTest, ADamagedOrForeignCacheIsMadeAgainNeverUsed) {
  const struct {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"cut short", [](std::string& b) { b.resize(b.size() / 2); }},
      {"a byte of the sheet flipped", [](std::string& b) { b[b.size() - 100] ^= 0x40; }},
      {"a byte of a glyph table flipped", [](std::string& b) { b[200] ^= 0x01; }},
      {"not a cache at all", [](std::string& b) { b = "{\"hello\": 1}"; }},
      {"empty", [](std::string& b) { b.clear(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(built("图鉴 李哲"));
    absl::StatusOr<std::string> bytes = readFile(file());
    ASSERT_TRUE(bytes.ok());
    c.damage(*bytes);
    ASSERT_TRUE(writeFileAtomic(file(), *bytes).ok());

    std::unique_ptr<FontAtlas> after = built("图鉴 李哲");
    ASSERT_TRUE(after);
    EXPECT_GT(after->glyphsRendered(), 0) << "rendered again";
    EXPECT_TRUE(draws(U'李'));
    EXPECT_EQ(after->sheet().pixels.size(),
              static_cast<size_t>(after->sheet().width) * after->sheet().height);
    std::unique_ptr<FontAtlas> next = built("图鉴 李哲");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->glyphsRendered(), 0) << "the file was written anew, sound";
  }

  // Made for other entries (another build of the program, other sizes): not used.
  ASSERT_TRUE(built("图鉴 李哲", {{20, FontStyle::Sans}}));
  std::unique_ptr<FontAtlas> other = built("图鉴 李哲");
  ASSERT_TRUE(other);
  EXPECT_GT(other->glyphsRendered(), 0);
  EXPECT_EQ(imgui_.Fonts.Size, static_cast<int>(kEntries.size()));
}

}  // namespace
}  // namespace mirkle::platform

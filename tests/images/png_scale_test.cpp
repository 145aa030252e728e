/*
 * Runs generated art through scalePNG, decodes the result and compares its size, pixels or raw
 * bytes with what is expected. Byte equality is how the tests tell that art came back untouched
 * instead of being encoded again. The white-pixel test and the border trim are also checked
 * directly, since both decide what scalePNG cuts away before it scales. The last test feeds in
 * damaged files and headers that announce absurd sizes, which scalePNG and decodePNG must both
 * refuse.
 */
#include "images/png_scale.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>

#include "images/test_art.h"
#include "platform/atomic_file.h"
#include "support/fixtures.h"

namespace mirkle {
namespace {

using testing::artPNG;
using testing::encodeOrDie;
using testing::makeArt;

// A failed decode is recorded but does not stop the test, because gtest's ASSERT macros only work
// in functions returning void. The caller then goes on with a default-constructed image.
RgbaImage decodeOrDie(const std::string& png) {
  absl::StatusOr<RgbaImage> img = decodePNG(png);
  EXPECT_TRUE(img.ok()) << img.status();
  return img.ok() ? *std::move(img) : RgbaImage{};
}

// Fills whole rows of the half-open range [y0, y1), so y0 == y1 paints nothing. Nothing is
// clamped: y1 must not exceed the image height.
void paintRows(RgbaImage& img, int y0, int y1, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  for (int y = y0; y < y1; ++y) {
    for (int x = 0; x < img.width; ++x) {
      uint8_t* p = &img.pixels[(static_cast<size_t>(y) * img.width + x) * 4];
      p[0] = r;
      p[1] = g;
      p[2] = b;
      p[3] = a;
    }
  }
}

TEST(WhitePixel, TopByteOfThePremultipliedColour) {
  struct Case {
    uint8_t r, g, b, a;
    bool white;
  };
  // The limit sits between 234 and 235 for colour and alpha alike. Colour is weighed by alpha
  // first: 240 at alpha 250 gives 240 * 250 / 255 = 235.3 and still counts as white, while 255 at
  // alpha 234 gives 234 and does not.
  const Case cases[] = {
      {255, 255, 255, 255, true},  {235, 235, 235, 255, true}, {234, 255, 255, 255, false},
      {255, 255, 234, 255, false}, {255, 255, 255, 0, false},  {255, 255, 255, 235, true},
      {255, 255, 255, 234, false}, {240, 240, 240, 250, true}, {0, 0, 0, 255, false},
  };
  for (const Case& c : cases) {
    const uint8_t px[4] = {c.r, c.g, c.b, c.a};
    EXPECT_EQ(isWhitePixel(px), c.white)
        << int{c.r} << "," << int{c.g} << "," << int{c.b} << "," << int{c.a};
  }
}

// What scalePNG makes of generated art: its output size, and whether the very input bytes
// came back.
TEST(ScalePNG, SizesAfterTrimAndScale) {
  struct Case {
    const char* name;
    int width, height, frame;
    int wantWidth, wantHeight;
    bool sameBytes;
  };
  // The default limit for the longest side is 320, applied after trimming. 520 x 720 with a
  // 10-pixel frame trims to 500 x 700, and 500 * 320 / 700 = 228.6 becomes 229. A 120-pixel frame
  // loses only 96 on each side: 500 - 192 = 308, already small enough to need no scaling. For the
  // single line, 1 * 320 / 1000 would round to 0, so the height is held at 1.
  const Case cases[] = {
      {"card without margins", 512, 700, 0, 234, 320, false},
      {"small without margins", 300, 300, 0, 300, 300, true},
      {"10-pixel white frame", 300, 300, 10, 280, 280, false},
      {"frame then scale", 520, 720, 10, 229, 320, false},
      {"wide", 700, 100, 0, 320, 46, false},
      {"exactly the limit", 320, 200, 0, 320, 200, true},
      {"frame wider than 96", 500, 500, 120, 308, 308, false},
      {"one line", 1000, 1, 0, 320, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = artPNG(c.width, c.height, c.frame);
    absl::StatusOr<std::string> out = scalePNG(in);
    ASSERT_TRUE(out.ok()) << out.status();
    // Comparing two bools keeps a failure from printing both PNGs as binary text.
    EXPECT_EQ(*out == in, c.sameBytes);
    RgbaImage img = decodeOrDie(*out);
    EXPECT_EQ(img.width, c.wantWidth);
    EXPECT_EQ(img.height, c.wantHeight);
  }
}

TEST(ScalePNG, RoundsHalfAwayFromZero) {
  // 8 x 5 to a longest side of 4: s = 0.5, so 5 becomes 2.5, rounded up to 3 (not to even).
  absl::StatusOr<std::string> out = scalePNG(artPNG(8, 5), 4);
  ASSERT_TRUE(out.ok()) << out.status();
  RgbaImage img = decodeOrDie(*out);
  EXPECT_EQ(img.width, 4);
  EXPECT_EQ(img.height, 3);
}

TEST(ScalePNG, TrimmedFrameLeavesExactlyTheArt) {
  RgbaImage art = makeArt(280, 280, 0, 7);
  RgbaImage framed = makeArt(300, 300, 10, 7);
  // The same content inside the frame as the bare art.
  for (int y = 0; y < 280; ++y) {
    // makeArt derives its gradient from the absolute position and the full width, so the inside of
    // the framed image differs from the bare art even with the same seed. Each art row is
    // therefore copied 10 rows down and 10 columns in.
    std::copy_n(&art.pixels[static_cast<size_t>(y) * 280 * 4], 280 * 4,
                &framed.pixels[(static_cast<size_t>(y + 10) * 300 + 10) * 4]);
  }
  // The trimmed 280 x 280 is below the limit, so no resampling takes place and the pixels can be
  // compared exactly.
  absl::StatusOr<std::string> out = scalePNG(encodeOrDie(framed));
  ASSERT_TRUE(out.ok()) << out.status();
  EXPECT_EQ(decodeOrDie(*out).pixels, art.pixels);
}

TEST(TrimWhiteBorders, CutsAtMost96AndNeverBlankArt) {
  struct Case {
    const char* name;
    int width, height;
    int whiteTop, whiteBottom;  // white rows painted over the art
    int wantWidth, wantHeight;
  };
  // Each edge loses at most 96 rows: 400 - 96 = 304 in the first case, 300 - 20 - 30 = 250 in the
  // second. The width stays as it was because the coloured rows that remain reach both sides. An
  // entirely white image keeps its full size.
  const Case cases[] = {
      {"top 200 rows white", 300, 400, 200, 0, 300, 304},
      {"top and bottom", 200, 300, 20, 30, 200, 250},
      // One coloured row between two white blocks: 96 from the top, all 49 below it.
      {"one coloured row", 100, 150, 100, 49, 100, 5},
      {"all white, small", 150, 150, 150, 0, 150, 150},
      {"all white, large", 400, 500, 500, 0, 400, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RgbaImage img = makeArt(c.width, c.height);
    paintRows(img, 0, c.whiteTop, 255, 255, 255, 255);
    // With whiteBottom at 0 the range is empty and nothing is painted.
    paintRows(img, c.height - c.whiteBottom, c.height, 255, 255, 255, 255);
    RgbaView out = trimWhiteBorders(RgbaView::of(img));
    EXPECT_EQ(out.width, c.wantWidth);
    EXPECT_EQ(out.height, c.wantHeight);
  }
}

// Both images are within the size limit, so only trimming could change them, and equal bytes show
// that it cut nothing.
TEST(ScalePNG, BlankAndTransparentArtIsStoredAsItCame) {
  RgbaImage white = makeArt(300, 300);
  paintRows(white, 0, 300, 255, 255, 255, 255);
  RgbaImage clear = makeArt(300, 300);
  paintRows(clear, 0, 20, 255, 255, 255, 0);  // white but transparent: not a margin
  for (const RgbaImage* img : {&white, &clear}) {
    const std::string in = encodeOrDie(*img);
    absl::StatusOr<std::string> out = scalePNG(in);
    ASSERT_TRUE(out.ok()) << out.status();
    EXPECT_TRUE(*out == in);
  }
}

TEST(ScalePNG, KeepsColourAndAlphaWhenScaling) {
  RgbaImage img = makeArt(640, 640);
  paintRows(img, 0, 640, 200, 30, 40, 128);
  absl::StatusOr<std::string> out = scalePNG(encodeOrDie(img));
  ASSERT_TRUE(out.ok()) << out.status();
  RgbaImage scaled = decodeOrDie(*out);
  ASSERT_EQ(scaled.width, 320);
  // Alpha must be exact, but colour may be off by one to leave room for rounding. If colour is
  // multiplied by alpha in 8 bits, for example, 200 at alpha 128 becomes 100 and returns as 199.
  for (size_t i = 0; i < scaled.pixels.size(); i += 4) {
    ASSERT_NEAR(scaled.pixels[i], 200, 1);
    ASSERT_NEAR(scaled.pixels[i + 1], 30, 1);
    ASSERT_NEAR(scaled.pixels[i + 2], 40, 1);
    ASSERT_EQ(scaled.pixels[i + 3], 128);
  }
}

TEST(ScalePNG, RealTiles) {
  // Palette PNGs of 130 x 34; one of them has white columns at an edge.
  struct Case {
    const char* name;
    int wantWidth;
    bool sameBytes;
  };
  // All three tiles are far below the size limit, so only trimming can change them. The last one
  // loses 130 - 121 = 9 white columns and keeps its height.
  const Case cases[] = {
      {"BG25_001.png", 130, true},
      {"BG28_300.png", 130, true},
      {"BGS_004.png", 121, false},
  };
  MIRKLE_SKIP_WITHOUT_SHARED_FIXTURE("art/tiles");
  const std::filesystem::path dir = test_support::sharedFixturePath("art/tiles");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    absl::StatusOr<std::string> in = readFile(dir / c.name);
    ASSERT_TRUE(in.ok()) << in.status();
    RgbaImage img = decodeOrDie(*in);
    EXPECT_EQ(img.width, 130);
    EXPECT_EQ(img.height, 34);
    absl::StatusOr<std::string> out = scalePNG(*in);
    ASSERT_TRUE(out.ok()) << out.status();
    EXPECT_EQ(*out == *in, c.sameBytes);
    RgbaImage got = decodeOrDie(*out);
    EXPECT_EQ(got.width, c.wantWidth);
    EXPECT_EQ(got.height, 34);
  }
}

// A PNG signature and an IHDR chunk with a correct CRC announcing `width` x `height`, then an
// IDAT of `idat` zero bytes compressed (a bomb: tiny file, huge image) and IEND.
std::string pngWithHeader(uint32_t width, uint32_t height, size_t idatZeros) {
  // PNG stores its integers with the high byte first: 8192 becomes 00 00 20 00.
  auto be32 = [](uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (24 - 8 * i));
    return s;
  };
  // The length field counts the data alone, while the CRC covers the type and the data. For IHDR
  // that means a length of 13 and a CRC over 17 bytes.
  auto chunk = [&](const char* type, const std::string& data) {
    std::string body = std::string(type, 4) + data;
    uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return be32(static_cast<uint32_t>(data.size())) + body + be32(static_cast<uint32_t>(crc));
  };
  std::string ihdr = be32(width) + be32(height);
  // The explicit length of 5 is needed because the literal contains zero bytes; without it the
  // string would end after two.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  std::string zeros(idatZeros, '\0');
  // len goes in as the capacity of the buffer and comes back as the size really written, so packed
  // has to be cut to it afterwards.
  uLongf len = compressBound(zeros.size());
  std::string packed(len, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &len,
           reinterpret_cast<const Bytef*>(zeros.data()), zeros.size());
  packed.resize(len);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", packed) +
         chunk("IEND", "");
}

TEST(ScalePNG, BadInputFailsCleanly) {
  const std::string good = artPNG(64, 48);
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Cut to 20 bytes, the file ends right after the width field of IHDR: 8 bytes of signature, 4 of
  // length, 4 of type and 4 of width.
  const Case cases[] = {
      {"empty", ""},
      {"not a PNG", "<html><body>Not Found</body></html>"},
      {"signature only", good.substr(0, 8)},
      {"truncated in the header", good.substr(0, 20)},
      {"truncated in the pixels", good.substr(0, good.size() / 2)},
      {"flipped pixel byte",
       [&] {
         std::string s = good;
         // XOR with a nonzero value is certain to change the byte, so this case can never equal
         // the good file.
         s[s.size() / 2] ^= 0x55;
         return s;
       }()},
      // 1 GiB of RGBA behind a 10 MB zero stream: refused by its header.
      {"bomb within the side limit", pngWithHeader(8192, 8192, size_t{10} << 20)},
      // 64 MB of RGBA from a 72 KB file: far past any card art.
      {"4096 x 4096", pngWithHeader(4096, 4096, size_t{1} << 16)},
      {"bomb past the side limit", pngWithHeader(1000000, 1000000, 1 << 16)},
      {"zero width", pngWithHeader(0, 10, 64)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    absl::StatusOr<std::string> out = scalePNG(c.bytes);
    EXPECT_FALSE(out.ok());
    // decodePNG has to refuse the same bytes when called by itself, not just as part of scaling.
    EXPECT_FALSE(decodePNG(c.bytes).ok());
  }
}

}  // namespace
}  // namespace mirkle

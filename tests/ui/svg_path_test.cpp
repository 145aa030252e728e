#include "ui/svg_path.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mirkle::ui {
namespace {

using ::testing::HasSubstr;

std::vector<Subpath> parseOk(std::string_view data, float tolerance = kIconFlatness) {
  absl::StatusOr<std::vector<Subpath>> out = parseSvgPath(data, tolerance);
  EXPECT_TRUE(out.ok()) << data << ": " << out.status();
  return out.ok() ? *out : std::vector<Subpath>{};
}

void expectSame(const std::vector<Subpath>& a, const std::vector<Subpath>& b, float eps) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].closed, b[i].closed) << "subpath " << i;
    ASSERT_EQ(a[i].points.size(), b[i].points.size()) << "subpath " << i;
    for (size_t j = 0; j < a[i].points.size(); ++j) {
      EXPECT_NEAR(a[i].points[j].x, b[i].points[j].x, eps) << "subpath " << i << " point " << j;
      EXPECT_NEAR(a[i].points[j].y, b[i].points[j].y, eps) << "subpath " << i << " point " << j;
    }
  }
}

float distance(PathPoint p, float cx, float cy) { return std::hypot(p.x - cx, p.y - cy); }

struct LineCase {
  const char* data;
  std::vector<Subpath> expected;
};

TEST(SvgPath, StraightCommandsNumbersAndSubpaths) {
  const std::vector<LineCase> cases = {
      {"M1 2 L3 4", {{{{1, 2}, {3, 4}}, false}}},
      {"  M 1,2\n\tL 3 , 4  ", {{{{1, 2}, {3, 4}}, false}}},
      {"M0 0 H10 V10 H0 Z", {{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true}}},
      // Pairs after a moveto are linetos, relative after a relative moveto.
      {"M0 0 10 0 10 10z", {{{{0, 0}, {10, 0}, {10, 10}}, true}}},
      {"m1 1 2 2 -1 0", {{{{1, 1}, {3, 3}, {2, 3}}, false}}},
      // Compact numbers: "1.5.5" is two numbers, signs and exponents separate them too.
      {"M1.5.5L-2e-1,3", {{{{1.5f, 0.5f}, {-0.2f, 3}}, false}}},
      {"M1-2l3+4", {{{{1, -2}, {4, 2}}, false}}},
      {"M1e-400 2L3E2 4", {{{{0, 2}, {300, 4}}, false}}},
      {"M0 0V5H-3v-1h1", {{{{0, 0}, {0, 5}, {-3, 5}, {-3, 4}, {-2, 4}}, false}}},
      // An explicit segment back to the start is not repeated in a closed subpath.
      {"M0 0L10 0L10 10L0 0Z", {{{{0, 0}, {10, 0}, {10, 10}}, true}}},
      // A moveto with nothing drawn is dropped.
      {"M1 1M2 2L3 3", {{{{2, 2}, {3, 3}}, false}}},
      // After Z the next segment starts at the closed subpath's start.
      {"M0 0L10 0L10 10ZL0 10", {{{{0, 0}, {10, 0}, {10, 10}}, true}, {{{0, 0}, {0, 10}}, false}}},
      {"M0 0L10 0zm5 5l1 0", {{{{0, 0}, {10, 0}}, true}, {{{5, 5}, {6, 5}}, false}}},
      // A closed zero-length subpath stays: with round caps it is drawn as a dot.
      {"M3 3Z", {{{{3, 3}}, true}}},
      {"", {}},
      // Arcs with a zero radius are lines; an arc to its own start draws nothing.
      {"M0 0A0 5 0 0 1 10 0", {{{{0, 0}, {10, 0}}, false}}},
      {"M0 0A5 5 0 0 1 0 0L1 1", {{{{0, 0}, {1, 1}}, false}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.data);
    expectSame(parseOk(c.data), c.expected, 1e-6f);
  }
}

TEST(SvgPath, CubicIsFlattenedWithinTolerance) {
  // This symmetric cubic peaks at y = 7.5 for t = 0.5.
  const std::vector<Subpath> fine = parseOk("M0 0C0 10 10 10 10 0", 0.01f);
  ASSERT_EQ(fine.size(), 1u);
  const std::vector<PathPoint>& pts = fine[0].points;
  EXPECT_EQ(pts.front(), (PathPoint{0, 0}));
  EXPECT_EQ(pts.back(), (PathPoint{10, 0}));
  float top = 0;
  for (const PathPoint& p : pts) top = std::max(top, p.y);
  EXPECT_LE(top, 7.5f + 1e-4f);
  EXPECT_GE(top, 7.5f - 0.01f);
  // A coarser tolerance needs fewer points, never fewer than the end points.
  const std::vector<Subpath> coarse = parseOk("M0 0C0 10 10 10 10 0", 1.0f);
  ASSERT_EQ(coarse.size(), 1u);
  EXPECT_LT(coarse[0].points.size(), pts.size());
  EXPECT_GE(coarse[0].points.size(), 3u);
}

TEST(SvgPath, QuadraticPeak) {
  const std::vector<Subpath> out = parseOk("M0 0Q5 10 10 0", 0.01f);
  ASSERT_EQ(out.size(), 1u);
  float top = 0;
  for (const PathPoint& p : out[0].points) top = std::max(top, p.y);
  EXPECT_NEAR(top, 5.0f, 0.01f);
}

TEST(SvgPath, SmoothCurvesReflectThePreviousControlPoint) {
  const struct {
    const char* smooth;
    const char* explicitForm;
  } cases[] = {
      {"M0 0C0 10 10 10 10 0S20 -10 20 0", "M0 0C0 10 10 10 10 0C10 -10 20 -10 20 0"},
      {"M0 0Q5 10 10 0T20 0", "M0 0Q5 10 10 0Q15 -10 20 0"},
      {"M0 0Q5 10 10 0T20 0T30 0", "M0 0Q5 10 10 0Q15 -10 20 0Q25 10 30 0"},
      // After anything but a curve of the same kind the control point is the current point.
      {"M0 0L1 0S3 2 4 0", "M0 0L1 0C1 0 3 2 4 0"},
      {"M0 0C0 5 5 5 5 0T10 0", "M0 0C0 5 5 5 5 0Q5 0 10 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.smooth);
    expectSame(parseOk(c.smooth), parseOk(c.explicitForm), 1e-5f);
  }
}

TEST(SvgPath, RelativeEqualsAbsolute) {
  const char* absolute = "M2 3C2 8 10 8 10 3S18 -2 18 3Q22 7 20 10T14 12A4 4 0 0 1 6 12L4 6H8V4Z";
  const char* relative = "m2 3c0 5 8 5 8 0s8-5 8 0q4 4 2 7t-6 2a4 4 0 0 1-8 0l-2-6h4v-2z";
  expectSame(parseOk(absolute), parseOk(relative), 1e-4f);
}

TEST(SvgPath, ArcPointsLieOnTheCircle) {
  const struct {
    const char* data;
    float cx, cy, r;
    float minY, maxY;  // the extent the arc must reach
  } cases[] = {
      // Half circles through the top (sweep 1) and the bottom (sweep 0).
      {"M2 12A10 10 0 0 1 22 12", 12, 12, 10, 2, 12},
      {"M2 12A10 10 0 0 0 22 12", 12, 12, 10, 12, 22},
      // Small and large arcs between the same points.
      {"M22 12A10 10 0 0 0 12 2", 12, 12, 10, 2, 12},
      {"M22 12A10 10 0 1 1 12 2", 12, 12, 10, 2, 22},
      // Radii too small to reach the end grow until they do.
      {"M0 0A1 1 0 0 1 10 0", 5, 0, 5, -5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    const std::vector<Subpath> out = parseOk(c.data);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_GT(out[0].points.size(), 8u);
    float lo = 1e9f, hi = -1e9f;
    for (const PathPoint& p : out[0].points) {
      EXPECT_NEAR(distance(p, c.cx, c.cy), c.r, 1e-3f);
      lo = std::min(lo, p.y);
      hi = std::max(hi, p.y);
    }
    EXPECT_NEAR(lo, c.minY, 0.05f);
    EXPECT_NEAR(hi, c.maxY, 0.05f);
  }
}

TEST(SvgPath, ArcRotationAndCompactFlags) {
  // An ellipse 2 × 1 turned by 90 degrees is the ellipse 1 × 2.
  expectSame(parseOk("M0 0A2 1 90 0 1 2 2"), parseOk("M0 0A1 2 0 0 1 2 2"), 1e-4f);
  // Flags may touch each other and the next number.
  expectSame(parseOk("M0 0a5 5 0 1110 0"), parseOk("M0 0a5 5 0 1 1 10 0"), 0);
}

TEST(SvgPath, MalformedDataIsRejected) {
  const struct {
    const char* data;
    const char* message;
  } cases[] = {
      {"L1 1", "must start with a moveto"},
      {"M1", "is missing a number"},
      {"M1 1L", "is missing a number"},
      {"M NaN 1", "is missing a number"},
      {"M1 1 X2 2", "unknown command 'X'"},
      {"M0 0L1 1e", "unknown command 'e'"},
      {"M0 0 L 1 .", "expected a number"},
      {"M0 0Z 1 2", "expected a command"},
      {"M1e999 0", "number out of range"},
      {"M3.4e38 0l3.4e38 0", "out of range"},
      {"M0 0A5 5 0 2 1 3 3", "arc flag must be 0 or 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    absl::StatusOr<std::vector<Subpath>> out = parseSvgPath(c.data);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.status().code(), absl::StatusCode::kInvalidArgument);
    EXPECT_THAT(std::string(out.status().message()), HasSubstr(c.message));
  }
  EXPECT_FALSE(parseSvgPath("M0 0", 0).ok());
}

}  // namespace
}  // namespace mirkle::ui
